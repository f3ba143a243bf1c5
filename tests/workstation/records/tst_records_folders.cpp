#include "common/DbConstants.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/LeftoverDeletions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::RecordsFixture;
using Step = ExamRecords::DeleteStep;

namespace {

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Everything in the two roots whose name is not a plain examination number.
QStringList asideEntries(const RecordsFixture &f)
{
    QStringList found;
    for (const QString &root : {f.records.picBaseDir(), f.records.videoBaseDir()})
        for (const QString &name : entries(root))
            if (name.startsWith(QLatin1Char('.')))
                found << root + QLatin1Char('/') + name;
    return found;
}

// Runs work in a child process on a connection and examination record of its own (the
// fixture's connection is closed meanwhile and opened again afterwards); work is meant to end
// the child. The child's wait status.
int statusOfChild(RecordsFixture &f, const std::function<void(ExamRecords &)> &work)
{
    const QString dbPath = f.db.path();
    f.current.close();
    f.db.close();
    const pid_t pid = fork();
    if (pid == 0) {
        sql::Database db;
        sql::QueryCursor cursor;
        try {
            db.open(dbPath, DBPasswordBytes());
        } catch (...) {
            _exit(2);
        }
        ExamRecords dying(db, cursor);
        dying.setFolderRoots(f.records.picBaseDir(), f.records.videoBaseDir());
        work(dying);
        _exit(1);
    }
    int status = -1;
    if (pid > 0 && waitpid(pid, &status, 0) != pid)
        status = -1;
    f.db.open(dbPath, DBPasswordBytes());
    return status;
}

// A file this process cannot remove: immutable when we run as root, else inside a folder
// without write permission. The handles follow the file and its folder when they are renamed.
class UndeletableFile
{
public:
    explicit UndeletableFile(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        touch(path);
        m_dirFd = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY);
        m_fileFd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (m_dirFd < 0 || m_fileFd < 0)
            return;
        if (geteuid() == 0) {
            int flags = 0;
            m_immutable = ::ioctl(m_fileFd, FS_IOC_GETFLAGS, &flags) == 0
                          && (flags |= FS_IMMUTABLE_FL, ::ioctl(m_fileFd, FS_IOC_SETFLAGS, &flags) == 0);
            m_locked = m_immutable;
        } else {
            m_locked = ::fchmod(m_dirFd, 0500) == 0;
        }
    }
    ~UndeletableFile() { release(); }
    bool locked() const { return m_locked; }
    void release()
    {
        if (m_immutable) {
            int flags = 0;
            if (::ioctl(m_fileFd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(m_fileFd, FS_IOC_SETFLAGS, &flags);
            }
            m_immutable = false;
        }
        if (m_dirFd >= 0)
            ::fchmod(m_dirFd, 0700);
        for (int *fd : {&m_dirFd, &m_fileFd})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        m_locked = false;
    }

private:
    int m_dirFd = -1;
    int m_fileFd = -1;
    bool m_immutable = false;
    bool m_locked = false;
};

} // namespace

class TestRecordsFolders : public QObject
{
    Q_OBJECT

private slots:
    // A deletion cut short between its steps, by an exception or by the process dying there,
    // and the next start: either the examination is still whole (rows and images) or it is
    // gone entirely, and the next registration starts with empty folders.
    void deletionCutShort_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("crash");
        for (const bool crash : {false, true}) {
            const char *how = crash ? "process dies" : "exception";
            QTest::addRow("%s after the rows", how) << int(Step::RowsDeleted) << crash;
            QTest::addRow("%s after moving aside", how) << int(Step::FoldersMovedAside) << crash;
            QTest::addRow("%s after the commit", how) << int(Step::Committed) << crash;
        }
    }
    void deletionCutShort()
    {
        QFETCH(int, step);
        QFETCH(bool, crash);
        RecordsFixture f;
        QString number;
        QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        const QString pic = f.records.currentPicDir();
        const QString video = f.records.currentVideoDir();
        for (int i = 0; i < 3; ++i)
            touch(pic + QStringLiteral("/%1.jpg").arg(i));
        QDir().mkpath(pic + QStringLiteral("/sub"));
        touch(pic + QStringLiteral("/sub/b.jpg"));
        touch(video + QStringLiteral("/v.avi"));
        const auto cut = Step(step);

        if (crash) {
            const int status = statusOfChild(f, [&](ExamRecords &dying) {
                dying.setDeleteStepHook([cut](Step s) {
                    if (s == cut)
                        _exit(0);
                });
                dying.DeleteExamRecord(number);
            });
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0); // the process died at the step
        } else {
            f.records.setDeleteStepHook([cut](Step s) {
                if (s == cut)
                    throw std::runtime_error("cut short");
            });
            QCOMPARE(f.records.DeleteExamRecord(number), cut == Step::Committed);
        }

        // The next start.
        sql::QueryCursor cursor;
        ExamRecords next(f.db, cursor);
        next.setToday(&RecordsFixture::fixedToday);
        next.setFolderRoots(f.records.picBaseDir(), f.records.videoBaseDir());
        next.RemoveLeftoverAsideFolders();
        QCOMPARE(asideEntries(f), QStringList());

        const bool committed = cut == Step::Committed;
        QCOMPARE(f.count(QStringLiteral("PatientInfo"), number), committed ? 0 : 1);
        if (committed) {
            QVERIFY(!QFileInfo::exists(pic));
            QVERIFY(!QFileInfo::exists(video));
        } else {
            QCOMPARE(entries(pic).size(), 4);
            QVERIFY(QFileInfo::exists(pic + QStringLiteral("/sub/b.jpg")));
            QVERIFY(QFileInfo::exists(video + QStringLiteral("/v.avi")));
        }

        QString fresh;
        QCOMPARE(next.RegisterNewExam(&fresh), ExamRecords::RegisterResult::Registered);
        // Whether the deletion went through or was undone, its number stays given.
        QCOMPARE(fresh, QStringLiteral("20240315-000002"));
        QCOMPARE(entries(next.currentPicDir()), QStringList());
        QCOMPARE(entries(next.currentVideoDir()), QStringList());
    }

    // A group of deletions killed part-way, and the next start: every examination of the group
    // is whole again (rows and files) or every one is gone, rows and folders; never a row whose
    // folder went, nor a folder left for the number. One outside the group is never touched.
    void groupKilled_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("at"); // which time the step is reached, counted from 1
        QTest::addColumn<bool>("gone");
        QTest::newRow("first's rows deleted") << int(Step::RowsDeleted) << 1 << false;
        QTest::newRow("third's folders moved aside") << int(Step::FoldersMovedAside) << 3 << false;
        QTest::newRow("group committed") << int(Step::Committed) << 1 << true;
    }
    void groupKilled()
    {
        QFETCH(int, step);
        QFETCH(int, at);
        QFETCH(bool, gone);
        RecordsFixture f;
        QStringList numbers, pics, videos;
        for (int i = 0; i < 4; ++i) {
            QString number;
            QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
            numbers << number;
            pics << f.records.currentPicDir();
            videos << f.records.currentVideoDir();
            touch(pics.last() + QStringLiteral("/1.jpg"));
            touch(videos.last() + QStringLiteral("/v.avi"));
        }
        const int status = statusOfChild(f, [&](ExamRecords &dying) {
            int reached = 0;
            dying.setDeleteStepHook([&reached, step, at](Step s) {
                if (int(s) == step && ++reached == at)
                    ::raise(SIGKILL);
            });
            ExamRecords::Deletion group(dying);
            for (int i = 0; i < 3; ++i)
                group.add(numbers.at(i));
            group.commit();
        });
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        sql::QueryCursor cursor;
        ExamRecords next(f.db, cursor);
        next.setFolderRoots(f.records.picBaseDir(), f.records.videoBaseDir());
        next.RemoveLeftoverAsideFolders();
        QCOMPARE(asideEntries(f), QStringList());
        for (int i = 0; i < 4; ++i) {
            const bool deleted = gone && i < 3;
            QCOMPARE(f.count(QStringLiteral("PatientInfo"), numbers.at(i)), deleted ? 0 : 1);
            QCOMPARE(QFileInfo::exists(pics.at(i) + QStringLiteral("/1.jpg")), !deleted);
            QCOMPARE(QFileInfo::exists(videos.at(i) + QStringLiteral("/v.avi")), !deleted);
            QCOMPARE(QFileInfo::exists(pics.at(i)), !deleted);
        }
    }

    // A file that cannot be removed never keeps the folder under the number: the next patient
    // starts empty, nothing comes back under the deleted number, and the leftover goes once it
    // can.
    void undeletableFileIsNeverInherited()
    {
        RecordsFixture f;
        QString number;
        QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        const QString pic = f.records.currentPicDir();
        touch(pic + QStringLiteral("/a.jpg"));
        UndeletableFile locked(pic + QStringLiteral("/sub/locked.jpg"));
        if (!locked.locked())
            QSKIP("no way to make a file undeletable here");

        QVERIFY(f.records.DeleteExamRecord(number));
        QVERIFY(!QFileInfo::exists(pic));
        QCOMPARE(asideEntries(f).size(), 1); // what could not be removed waits aside

        QString fresh;
        QCOMPARE(f.records.RegisterNewExam(&fresh), ExamRecords::RegisterResult::Registered);
        QCOMPARE(fresh, QStringLiteral("20240315-000002")); // the deleted number stays given
        QCOMPARE(entries(f.records.currentPicDir()), QStringList());
        QVERIFY(!QFileInfo::exists(pic));

        f.records.RemoveLeftoverAsideFolders(); // still locked: kept, nothing else touched
        QCOMPARE(asideEntries(f).size(), 1);
        QVERIFY(QFileInfo(f.records.currentPicDir()).isDir());
        locked.release();
        f.records.RemoveLeftoverAsideFolders();
        QCOMPARE(asideEntries(f), QStringList());
        QVERIFY(QFileInfo(f.records.currentPicDir()).isDir());
    }

    // Leaving the program while a deleted examination's files are being removed stops the
    // removal at once: what is left waits aside, and the next start removes it.
    void removalStopsWhenTheProgramEnds()
    {
        RecordsFixture f;
        QString number;
        QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        const QString pic = f.records.currentPicDir();
        for (int i = 0; i < 3; ++i)
            touch(pic + QStringLiteral("/%1.jpg").arg(i));
        ExamRecords::Deletion deletion(f.records);
        QStringList aside;
        QVERIFY(deletion.add(number, nullptr, &aside));
        QVERIFY(deletion.commit(ExamRecords::Deletion::FolderRemoval::ByCaller));
        QCOMPARE(asideEntries(f).size(), 2);

        const std::atomic_bool stop{true};
        QVERIFY(!ExamRecords::RemoveAsideFolders(aside, &stop));
        QCOMPARE(asideEntries(f).size(), 2);
        QCOMPARE(entries(asideEntries(f).first()).size() + entries(asideEntries(f).last()).size(), 3);
        {
            LeftoverDeletions ending(f.records);
            ending.start();
        } // the program ends before the roots were read
        QCOMPARE(asideEntries(f).size(), 2);

        LeftoverDeletions next(f.records);
        QSignalSpy finished(&next, &LeftoverDeletions::finished);
        next.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toInt(), 0);
        QCOMPARE(asideEntries(f), QStringList());
    }

    // Links inside a deleted examination's folders go with it; what they point to, outside the
    // examination, stays as it was.
    void linksInADeletedFolderAreRemovedNotFollowed()
    {
        RecordsFixture f;
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        touch(outside.filePath(QStringLiteral("kept.jpg")));
        QDir().mkpath(outside.filePath(QStringLiteral("folder/deeper")));
        touch(outside.filePath(QStringLiteral("folder/deeper/kept.jpg")));
        QString number;
        QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        const QString pic = f.records.currentPicDir();
        QDir().mkpath(pic + QStringLiteral("/sub/deeper"));
        touch(pic + QStringLiteral("/sub/deeper/a.jpg"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("folder")), pic + QStringLiteral("/folder-link")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("folder")), pic + QStringLiteral("/sub/folder-link")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("kept.jpg")), pic + QStringLiteral("/file-link")));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("gone")), pic + QStringLiteral("/dangling")));

        QVERIFY(f.records.DeleteExamRecord(number));
        QVERIFY(!QFileInfo::exists(pic));
        QCOMPARE(asideEntries(f), QStringList());
        QCOMPARE(entries(outside.path()), QStringList({QStringLiteral("folder"), QStringLiteral("kept.jpg")}));
        QCOMPARE(entries(outside.filePath(QStringLiteral("folder/deeper"))), QStringList{QStringLiteral("kept.jpg")});
    }

    // A folder left under the next number by something else is never taken over: registration
    // takes the following number and leaves the leftover as it is.
    void registrationOverLeftoverFolder_data()
    {
        QTest::addColumn<QString>("leftover"); // relative to the roots' parent; "/" ends a folder
        QTest::addColumn<QString>("expected");
        QTest::newRow("image") << QStringLiteral("病人图片资料/20240315-000002/a.jpg")
                               << QStringLiteral("20240315-000003");
        QTest::newRow("video") << QStringLiteral("病人录像资料/20240315-000002/v.avi")
                               << QStringLiteral("20240315-000003");
        QTest::newRow("hidden file") << QStringLiteral("病人图片资料/20240315-000002/.x")
                                     << QStringLiteral("20240315-000003");
        QTest::newRow("subfolder only") << QStringLiteral("病人图片资料/20240315-000002/sub/")
                                        << QStringLiteral("20240315-000003");
        QTest::newRow("a file in the folder's place") << QStringLiteral("病人图片资料/20240315-000002")
                                                      << QStringLiteral("20240315-000003");
        QTest::newRow("two in a row") << QStringLiteral("病人图片资料/20240315-000002/a.jpg|"
                                                        "病人录像资料/20240315-000003/v.avi")
                                      << QStringLiteral("20240315-000004");
        // A registration makes both folders at once: an empty one is what a database that an
        // older copy replaced leaves of a number it gave before the first capture.
        QTest::newRow("empty folder") << QStringLiteral("病人图片资料/20240315-000002/")
                                      << QStringLiteral("20240315-000003");
        QTest::newRow("empty video folder") << QStringLiteral("病人录像资料/20240315-000002/")
                                            << QStringLiteral("20240315-000003");
        // Beyond what the database knows, the next number follows the day's highest folder.
        QTest::newRow("folders far beyond") << QStringLiteral("病人图片资料/20240315-000002/|"
                                                              "病人录像资料/20240315-000150/|"
                                                              "病人图片资料/20240316-000400/")
                                            << QStringLiteral("20240315-000151");
    }
    void registrationOverLeftoverFolder()
    {
        QFETCH(QString, leftover);
        QFETCH(QString, expected);
        RecordsFixture f;
        f.addRow(QStringLiteral("20240315-000001"));
        const QStringList paths = leftover.split(QLatin1Char('|'));
        for (const QString &path : paths) {
            const QString full = f.folder.file(path);
            QVERIFY(QDir().mkpath(path.endsWith(QLatin1Char('/')) ? full : QFileInfo(full).path()));
            if (!path.endsWith(QLatin1Char('/')))
                touch(full);
        }

        QString number;
        QCOMPARE(f.records.RegisterNewExam(&number), ExamRecords::RegisterResult::Registered);
        QCOMPARE(number, expected);
        QCOMPARE(entries(f.records.currentPicDir()), QStringList());
        QCOMPARE(entries(f.records.currentVideoDir()), QStringList());
        for (const QString &path : paths)
            QVERIFY(QFileInfo::exists(f.folder.file(path)));
        // Asked for that number directly, the insert refuses the occupied folder too.
        if (expected != QLatin1String("20240315-000002")) {
            QVERIFY(!f.records.InsertNewExam(QStringLiteral("20240315-000002")));
            QCOMPARE(f.count(QStringLiteral("PatientInfo"), QStringLiteral("20240315-000002")), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordsFolders)
#include "tst_records_folders.moc"
