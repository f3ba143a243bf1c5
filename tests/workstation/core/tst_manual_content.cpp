/*
 * Checks the user manuals against the program and against the built PDFs. The workstation manual
 * must mention every command group caption, every command caption and a table row for each of F2
 * to F12. Every picture a manual names must exist in the screenshot directory or beside the
 * markdown. Each built PDF, read back through pdftotext, must hold a contents page, a page footer
 * and each first- or second-level heading at least twice. Further tests check that the PDF writer
 * refuses a manual naming an absent picture, and that the help command either opens the manual
 * through the shell service or shows one message naming the path it expected.
 */
#include "common/AppPaths.h"
#include "common/Manuals.h"
#include "tests/support/FakeShellService.h"
#include "tests/support/MainWindowFixture.h"
#include "tools/manual/ManualPdf.h"
#include "workstation/core/MainCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Returns an empty string when the file cannot be opened, so callers can test isEmpty to catch a
// missing manual before they search it.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Paths are built from a compile-time source directory, so the tests read the markdown in the
// source tree rather than an installed copy.
QString manualSource(const char *name)
{
    return QStringLiteral(TARNIX_SOURCE_DIR "/docs/manual/") + QString::fromLatin1(name);
}

// Headings of the first two levels, as the contents lists them.
QStringList headings(const QString &markdown)
{
    // Static, so the pattern is compiled once. MultilineOption makes ^ and $ match at each line.
    // Requiring a space after one or two '#' keeps deeper headings out: "## Login" yields "Login",
    // while "### Login" yields nothing, because a third '#' stands where the space must be.
    static const QRegularExpression heading(QStringLiteral("^#{1,2} (.+)$"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = heading.globalMatch(markdown); it.hasNext();)
        found << it.next().captured(1).trimmed();
    return found;
}

// The text a reader's search sees: pdftotext's output without line breaks and spaces.
QString pdfText(const QString &pdf)
{
    // Returns an empty string if pdftotext cannot start, runs longer than 60 s or exits nonzero;
    // the caller reports that as "read nothing".
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                          QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // All whitespace is stripped, so a heading that the PDF breaks across lines or spreads out
    // still matches. The headings are stripped the same way before they are compared.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

class TestManualContent : public QObject
{
    Q_OBJECT

private slots:
    // A command renamed or added in the program and not in the manual fails here.
    void everyCommandAndKeyIsDescribed()
    {
        const QString text = readText(manualSource("workstation.md"));
        // Fails at once on a missing manual instead of listing every caption as missing.
        QVERIFY(!text.isEmpty());
        QStringList missing;
        // Captions are UTF-8 byte strings in the command tables. Each absent one is collected
        // rather than failing at the first, so a single run lists them all.
        for (const MainCommandGroup &g : MainCommandGroups)
            if (!text.contains(QString::fromUtf8(g.caption)))
                missing << QString::fromUtf8(g.caption);
        for (const MainCommand &c : MainCommands)
            if (!text.contains(QString::fromUtf8(c.caption)))
                missing << QString::fromUtf8(c.caption);
        // Keys count only as a table cell such as "| F5 |", so a mention in running text does not
        // satisfy the check. F1 is not checked.
        for (int key = 2; key <= 12; ++key)
            if (!text.contains(QStringLiteral("| F%1 |").arg(key)))
                missing << QStringLiteral("F%1").arg(key);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    }

    void everyPictureExists_data()
    {
        QTest::addColumn<QString>("manual");
        QTest::newRow("workstation") << manualSource("workstation.md");
        QTest::newRow("viewer") << manualSource("viewer.md");
    }
    void everyPictureExists()
    {
        QFETCH(QString, manual);
        const QStringList pictures = ManualPictures(readText(manual));
        // A floor of four pictures keeps a manual whose references were all lost, or a parser that
        // finds none, from passing with nothing checked.
        QVERIFY(pictures.size() >= 4);
        for (const QString &name : pictures) {
            // A picture passes if it is in the shared screenshot directory or next to the manual
            // file itself.
            const bool found = QFileInfo::exists(QDir(QStringLiteral(TARNIX_MANUAL_SHOTS_DIR)).filePath(name)) ||
                               QFileInfo::exists(QFileInfo(manual).dir().filePath(name));
            QVERIFY2(found, qPrintable(name));
        }
    }

    // The built PDFs: searchable text holding every heading, and a contents page before them.
    void pdfHoldsTheHeadings_data()
    {
        QTest::addColumn<QString>("manual");
        QTest::addColumn<QString>("pdf");
        // The PDFs are looked for in the build's output directory under the manual name constants,
        // so they must be built before this test runs; the check below then fails with the missing
        // path.
        QTest::newRow("workstation") << manualSource("workstation.md")
                                     << QStringLiteral(TARNIX_MANUAL_PDF_DIR "/") + WorkstationManualName;
        QTest::newRow("viewer") << manualSource("viewer.md")
                                << QStringLiteral(TARNIX_MANUAL_PDF_DIR "/") + ViewerManualName;
    }
    void pdfHoldsTheHeadings()
    {
        QFETCH(QString, manual);
        QFETCH(QString, pdf);
        QVERIFY2(QFileInfo::exists(pdf), qPrintable(pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
        // The PDF must hold the contents heading and the first page's "page 1 of" footer text;
        // both are compared without spaces, like the rest of the text.
        QVERIFY(text.contains(QStringLiteral("目录")));
        QVERIFY(text.contains(QStringLiteral("第1页/共")));
        for (const QString &h : headings(readText(manual))) {
            // Stripped like the PDF text, e.g. "Exam list" becomes "Examlist".
            const QString plain = QString(h).remove(QRegularExpression(QStringLiteral("\\s")));
            QVERIFY2(text.contains(plain), qPrintable(h));
            // Listed in the contents and again where the chapter starts.
            QVERIFY2(text.count(plain) >= 2, qPrintable(h));
        }
    }

    void missingPictureIsRefused()
    {
        QTemporaryDir dir;
        const QString md = dir.filePath(QStringLiteral("m.md"));
        QFile f(md);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A manual with one heading and one picture reference whose file is never created in the
        // temporary directory.
        f.write("# 标题\n\n![图](nowhere.png)\n");
        f.close();
        // The returned error must name the missing picture, and no PDF may be left behind, so a
        // failed build leaves no output file with a gap in it.
        const QString error = WriteManualPdf({md, dir.filePath(QStringLiteral("m.pdf")), QStringLiteral("T"), {}});
        QVERIFY(error.contains(QStringLiteral("nowhere.png")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("m.pdf"))));
    }

    void helpCommandOpensTheManualOrSaysWhereItWasExpected()
    {
        testing::MainWindowFixture f;
        testing::FakeShellService shell;
        Services().shell = &shell;
        auto *help = f.main->findChild<QToolButton *>(QStringLiteral("mxbHelp"));
        QVERIFY(help);
        // The expected file is in the application directory under the manual's file name; the
        // first click happens before the test creates it.
        const QString expected = QDir(AppDir()).filePath(QStringLiteral("Tessaly说明书.pdf"));

        // With no file, the shell opens nothing and exactly one message appears: the fixed text,
        // two carriage returns, then the native path.
        help->click();
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown.at(0).text,
                 QStringLiteral("很抱歉，无法打开系统帮助文档：\r\r") + QDir::toNativeSeparators(expected));

        QFile manual(expected);
        QVERIFY(manual.open(QIODevice::WriteOnly));
        // Only the file's presence matters here: a PDF header line alone is enough for the command
        // to hand the path to the shell.
        manual.write("%PDF-1.4\n");
        manual.close();
        // Cleared so that the next comparison sees only what this click shows.
        f.services.messages.shown.clear();
        help->click();
        QCOMPARE(shell.opened, QStringList{expected});
        QVERIFY(f.services.messages.shown.isEmpty());

        // The desktop has nothing that shows it: the same message, not silence.
        shell.accept = false;
        // With accept set to false, the fake shell reports failure, and the command must show its
        // message again.
        help->click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        // Reset because the fake shell is destroyed at the end of this scope and must not stay in
        // the global service set.
        Services().shell = nullptr;
    }
};

QTEST_MAIN(TestManualContent)
#include "tst_manual_content.moc"
