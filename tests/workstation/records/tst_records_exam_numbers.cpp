/*
 * Checks two path guards with data-driven cases. The first is IsSafeExamNumber, along with the
 * insert and open calls that rely on it. The second is FolderUnderRoot, which resolves a folder
 * and accepts it only when it lies strictly inside a root. For each candidate number the test
 * compares the predicate with the expected flag, takes a snapshot of the test folder tree and
 * tries InsertNewExam. For a refused number it then checks that no PatientInfo row and no new path
 * appeared, and that a row planted directly cannot be opened. The folder cases build a real tree
 * with a sibling sharing the root's prefix, a link out of the root and a dangling link, then
 * repeat each check with the root reached through a link.
 */
#include "common/ExamPaths.h"
#include "tests/workstation/records/RecordsFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using testing::RecordsFixture;

namespace {

// Every path under the test folder except the database, so that a folder made anywhere shows.
QStringList treeOf(const QString &root)
{
    QStringList paths;
    // Hidden entries and all depths are listed, so a dot-folder or a nested folder created by a
    // refused insert still changes the result.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Any path containing /DATA is dropped, so only what lies outside the database location is
        // compared.
        if (!path.contains(QLatin1String("/DATA")))
            paths << path;
    }
    // Sorting makes two snapshots comparable whatever order the iterator walked in.
    paths.sort();
    return paths;
}

} // namespace

class TestRecordsExamNumbers : public QObject
{
    Q_OBJECT

private slots:
    // A number that is no safe folder name is refused wherever it enters: no row, no folder
    // anywhere, and a stored row of that number cannot be opened.
    void numbersThatArePathParts_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("safe");
        QTest::newRow("today's first") << QStringLiteral("20240315-000001") << true;
        QTest::newRow("booking number") << QStringLiteral("YY20240315-0001") << true;
        QTest::newRow("short") << QStringLiteral("20240315-99") << true;
        QTest::newRow("15 characters") << QStringLiteral("20240315-999999") << true;
        // 15 and 16 characters sit on either side of the length limit the test expects, so this
        // pair pins the boundary.
        QTest::newRow("16 characters") << QStringLiteral("20240315-1000000") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("..") << QStringLiteral("..") << false;
        QTest::newRow(".") << QStringLiteral(".") << false;
        QTest::newRow("../up") << QStringLiteral("../20240315") << false;
        QTest::newRow("a/b") << QStringLiteral("a/b") << false;
        QTest::newRow("a\\b") << QStringLiteral("a\\b") << false;
        // The NUL sits inside the string, so a check that stopped at the first zero would see only
        // the safe prefix "20240315".
        QTest::newRow("NUL") << (QStringLiteral("20240315") + QChar(0) + QStringLiteral("-01")) << false;
        QTest::newRow("tab") << QStringLiteral("20240315\t000001") << false;
        QTest::newRow("line feed") << QStringLiteral("20240315-00001\n") << false;
        QTest::newRow("DEL") << QStringLiteral("20240315-00001\x7f") << false;
        // A Unicode direction control character is refused just like the ASCII controls above it.
        QTest::newRow("right-to-left override") << QStringLiteral("20240315-\u202e00001") << false;
    }
    void numbersThatArePathParts()
    {
        QFETCH(QString, number);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeExamNumber(number), safe);

        RecordsFixture f;
        // The snapshot is taken before the insert, so a refused number can be shown to have
        // created nothing anywhere.
        const QStringList before = treeOf(f.folder.path());
        QCOMPARE(f.records.InsertNewExam(number), safe);
        if (safe) {
            // An accepted number must become the current examination, and the refusal checks below
            // do not apply to it.
            QCOMPARE(f.records.currentExamNo(), number);
            return;
        }
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), 0);
        QCOMPARE(treeOf(f.folder.path()), before);
        // A row that got the number some other way is not opened by it either (the record
        // itself cannot hold one that is too long).
        if (number.size() > ExamNumberLength)
            return;
        // addRow writes the row straight into the database without the number check, so
        // OpenPatient's own refusal is tested here.
        f.addRow(number);
        QVERIFY(!f.records.OpenPatient(number));
        // A failed open must leave no current examination behind.
        QCOMPARE(f.records.currentExamNo(), QString());
    }

    void folderUnderRoot_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the test folder, or absolute
        QTest::addColumn<bool>("under");
        QTest::newRow("examination folder") << QStringLiteral("root/20240315-000001") << true;
        QTest::newRow("not made yet, two levels") << QStringLiteral("root/new/deeper") << true;
        QTest::newRow("doubled and trailing slashes") << QStringLiteral("root//20240315-000001/") << true;
        QTest::newRow("the root itself") << QStringLiteral("root") << false;
        QTest::newRow("the root with a dot") << QStringLiteral("root/.") << false;
        // root2 begins with the characters of root, so this case catches a check that only
        // compares string prefixes.
        QTest::newRow("sibling sharing the prefix") << QStringLiteral("root2/20240315-000001") << false;
        // This path ends at the test folder, which is above the root.
        QTest::newRow("climbs out") << QStringLiteral("root/20240315-000001/../..") << false;
        // The test expects refusal even though this path would end back under the root.
        QTest::newRow("climbs back in") << QStringLiteral("root/../root/20240315-000001") << false;
        QTest::newRow("link leading out") << QStringLiteral("root/link/20240315-000001") << false;
        QTest::newRow("link itself") << QStringLiteral("root/link") << false;
        QTest::newRow("dangling link") << QStringLiteral("root/dangling/x") << false;
        // An "=" prefix passes the rest of the string as the path unchanged, here a bare relative
        // name.
        QTest::newRow("relative") << QStringLiteral("=20240315-000001") << false;
        QTest::newRow("empty") << QStringLiteral("=") << false;
    }
    void folderUnderRoot()
    {
        QFETCH(QString, folder);
        QFETCH(bool, under);
        testing::TestAppFolder tmp;
        const QString root = tmp.file(QStringLiteral("root"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/20240315-000001")));
        QVERIFY(QDir().mkpath(tmp.file(QStringLiteral("root2/20240315-000001"))));
        QVERIFY(QDir().mkpath(tmp.file(QStringLiteral("outside"))));
        // root/link points at a real folder outside the root, while root/dangling points at a name
        // that is never created.
        QVERIFY(QFile::link(tmp.file(QStringLiteral("outside")), root + QStringLiteral("/link")));
        QVERIFY(QFile::link(tmp.file(QStringLiteral("gone")), root + QStringLiteral("/dangling")));
        // Cases are relative to the test folder unless they are prefixed with "=".
        const QString path = folder.startsWith(QLatin1Char('=')) ? folder.mid(1) : tmp.file(folder);

        const QString resolved = FolderUnderRoot(path, root);
        QCOMPARE(!resolved.isEmpty(), under);
        // The appended slash keeps the check strict, so a result inside root2 cannot pass as being
        // under root.
        if (under)
            QVERIFY2(resolved.startsWith(ResolvedFolder(root) + QLatin1Char('/')), qPrintable(resolved));
        // A root given through a link is the same root.
        QVERIFY(QFile::link(root, tmp.file(QStringLiteral("rootlink"))));
        // The same case is repeated with the root reached through a link in the test folder, and
        // the verdict must not change.
        QCOMPARE(!FolderUnderRoot(path, tmp.file(QStringLiteral("rootlink"))).isEmpty(), under);
    }
};

// This is a Qt test main without widgets, since these checks need no display.
QTEST_GUILESS_MAIN(TestRecordsExamNumbers)
#include "tst_records_exam_numbers.moc"
