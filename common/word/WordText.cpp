#include "common/word/WordText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Length of the GB18030 character that starts at byte i: one byte below 0x80, four when the
// second byte is a digit (the four-byte form), else two.
int charLength(const QByteArray &bytes, qsizetype i)
{
    const auto lead = uchar(bytes.at(i));
    if (lead < 0x80 || i + 1 >= bytes.size())
        return 1;
    const auto second = uchar(bytes.at(i + 1));
    return second >= 0x30 && second <= 0x39 ? 4 : 2;
}

bool isMarker(const QByteArray &bytes, qsizetype caret)
{
    return caret >= 0 && caret + 1 < bytes.size() && bytes.at(caret) == '^'
           && (bytes.at(caret + 1) == 'p' || bytes.at(caret + 1) == 'P');
}

QString withMarkers(QString text)
{
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return text.replace(breaks, QStringLiteral("^p"));
}

} // namespace

QStringList SplitText(const QString &text, int n)
{
    QStringList pieces;
    if (text.isEmpty() || n < 10)
        return pieces;
    QStringEncoder encoder("GB18030");
    QByteArray rest = encoder.encode(text);
    const auto decode = [](const QByteArray &bytes) {
        QStringDecoder decoder("GB18030");
        return QString(decoder.decode(bytes));
    };
    while (rest.size() > n) {
        // The last character boundary at or before byte n.
        qsizetype cut = 0;
        qsizetype lastStart = 0;
        while (cut < n) {
            const int len = charLength(rest, cut);
            if (cut + len > n)
                break;
            lastStart = cut;
            cut += len;
        }
        // A marker whose caret is the piece's last byte moves whole into the next piece.
        if (cut == n && lastStart == n - 1 && isMarker(rest, n - 1))
            cut = n - 1;
        pieces << decode(rest.left(cut));
        rest.remove(0, cut);
    }
    if (!rest.isEmpty())
        pieces << decode(rest);
    return pieces;
}

QString WordFindingsText(const QString &plainText)
{
    QString text = plainText.trimmed();
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x3000));
    return withMarkers(text);
}

QString WordDiagnosisText(const QString &plainText)
{
    return withMarkers(plainText.trimmed());
}
