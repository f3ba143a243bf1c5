/*
 * Tests SplitText, which cuts a report text into pieces whose GB18030 length stays within n bytes,
 * and the two cleaners WordFindingsText and WordDiagnosisText. Each data row lists the expected
 * byte length of every piece. The test encodes each returned piece with gb, compares the lengths,
 * and checks that the joined pieces give back the input, so no character and no ^p was split.
 */
#include "common/word/WordText.h"

#include <QStringEncoder>
#include <QTest>

namespace {

// Piece limits are counted in GB18030 bytes, so this encoding gives the lengths the data rows
// list.
QByteArray gb(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return QByteArray(encoder.encode(text));
}

QString ascii(int count, char c = 'a')
{
    return QString(count, QLatin1Char(c));
}

} // namespace

// How the report texts are cut into the placeholders' pieces.
class TestWordText : public QObject
{
    Q_OBJECT

private slots:
    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("bytes"); // GB18030 length of each piece

        QTest::newRow("exactly 240 ASCII") << ascii(240) << 240 << QList<int>{240};
        QTest::newRow("500 ASCII") << ascii(500) << 240 << QList<int>{240, 240, 20};
        // The 239 ASCII bytes fit, but 中 takes two bytes, which would be bytes 240–241. The piece
        // therefore stops at 239, and the rest is 2 + 10 = 12.
        QTest::newRow("lead byte on byte 240") << ascii(239) + QStringLiteral("中") + ascii(10, 'b') << 240
                                               << QList<int>{239, 12};
        QTest::newRow("second byte on byte 240") << ascii(238) + QStringLiteral("中") + ascii(10, 'b') << 240
                                                 << QList<int>{240, 10};
        // A ^p starting on byte 240 would be cut in two, so it moves whole to the next piece: 239,
        // then 2 + 5 = 7.
        QTest::newRow("^p on bytes 240-241") << ascii(239) + QStringLiteral("^p") + ascii(5, 'c') << 240
                                             << QList<int>{239, 7};
        QTest::newRow("^P on bytes 240-241") << ascii(239) + QStringLiteral("^P") + ascii(5, 'c') << 240
                                             << QList<int>{239, 7};
        QTest::newRow("^p on bytes 239-240") << ascii(238) + QStringLiteral("^p") + ascii(5, 'c') << 240
                                             << QList<int>{240, 5};
        // A double-byte character whose second byte is 0x5E ("^" in ASCII) before a "p".
        QTest::newRow("trail byte like a caret") << ascii(238) + QStringLiteral("乛p") + ascii(3) << 240
                                                 << QList<int>{240, 4};
        // The four-byte character would occupy bytes 239–242, so it goes whole to the second
        // piece: 238, then 4 + 1 = 5.
        QTest::newRow("four-byte character across 240") << ascii(238) + QString::fromUcs4(U"\U00020000") + QStringLiteral("b")
                                                        << 240 << QList<int>{238, 5};
        QTest::newRow("120 ideographs") << QString(120, QChar(0x4E2D)) << 240 << QList<int>{240};
        // 120 ideographs are exactly 240 bytes; one more spills a two-byte piece.
        QTest::newRow("121 ideographs") << QString(121, QChar(0x4E2D)) << 240 << QList<int>{240, 2};
        QTest::newRow("empty") << QString() << 240 << QList<int>{};
        // A limit below 10 yields no pieces at all, even for non-empty text.
        QTest::newRow("n below 10") << ascii(30) << 9 << QList<int>{};
        QTest::newRow("n of 10") << ascii(25) << 10 << QList<int>{10, 10, 5};
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QList<int>, bytes);
        const QStringList pieces = SplitText(text, n);
        QList<int> lengths;
        for (const QString &p : pieces)
            lengths << int(gb(p).size());
        QCOMPARE(lengths, bytes);
        // The join check is skipped when no pieces are expected, because an empty join equals the
        // input only in the empty-text case.
        if (!bytes.isEmpty())
            QCOMPARE(pieces.join(QString()), text); // nothing lost, nothing cut in two
    }

    void findingsAndDiagnosis()
    {
        // The input mixes leading and trailing spaces, inner ASCII and ideographic spaces, and
        // both \n and \r\n breaks. The findings text drops every space. The diagnosis text keeps
        // the inner spaces and trims only the ends. Both turn each break, with \r\n counting as
        // one, into ^p.
        const QString typed = QStringLiteral("  双乳 皮温对称，\n未见　异常高热区。\r\n建议复查  ");
        QCOMPARE(WordFindingsText(typed), QStringLiteral("双乳皮温对称，^p未见异常高热区。^p建议复查"));
        QCOMPARE(WordDiagnosisText(typed), QStringLiteral("双乳 皮温对称，^p未见　异常高热区。^p建议复查"));
        // Input that is only whitespace and a break gives an empty string, not a lone ^p.
        QCOMPARE(WordFindingsText(QStringLiteral(" \n ")), QString());
    }
};

QTEST_GUILESS_MAIN(TestWordText)
#include "tst_word_text.moc"
