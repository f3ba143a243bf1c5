#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "tests/support/DamagedDatabase.h"
#include "tests/support/FileTree.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/core/Shutdown.h"
#include "platform/ui/CommandBar.h"
#include "workstation/exchange/UDataBakRestore.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/imaging/ThumbStrip.h"
#include "common/imaging/ThumbStripModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Every text the backup screen's progress line is painted with, in order, and the bar's state
// at each painting.
class PaintedProgress : public QObject
{
public:
    struct Painted
    {
        QString text;
        int value, maximum;
    };
    QList<Painted> painted;

    // Watches the progress line of every backup screen shown from now on.
    PaintedProgress() { qApp->installEventFilter(this); }
    ~PaintedProgress() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || watched->objectName() != QLatin1String("pnlInfo"))
            return false;
        auto *label = qobject_cast<QLabel *>(watched);
        const auto *bar = label ? label->window()->findChild<QProgressBar *>(QStringLiteral("pg1")) : nullptr;
        if (bar)
            painted.append({label->text(), bar->value(), bar->maximum()});
        return false;
    }

    // The "position/count" at the end of each examination's line, in the order painted.
    QList<std::pair<int, int>> counts() const
    {
        static const QRegularExpression tail(QStringLiteral("的资料   (\\d+)/(\\d+)$"));
        QList<std::pair<int, int>> result;
        for (const Painted &p : painted)
            if (const QRegularExpressionMatch m = tail.match(p.text); m.hasMatch())
                result.append({m.captured(1).toInt(), m.captured(2).toInt()});
        return result;
    }
};

// Examinations with a picture each, under the fixture's folder; the first `large` of them with
// a large picture, so that the lanes that copy them fall behind the others.
void addExams(testing::MainWindowFixture &f, int count, int large = 0)
{
    sql::Database &db = f.dm->ADOConMain;
    const QString pic = f.folder.file(QStringLiteral("pic"));
    sql::Transaction tx(db);
    for (int e = 0; e < count; ++e) {
        const QString jcbh = QStringLiteral("20240101-%1").arg(e, 6, 10, QLatin1Char('0'));
        db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm, jcsj, picdir) values (?, ?, ?, ?)"),
                   {jcbh, QStringLiteral("患者"), QStringLiteral("2024-01-01"), pic + u'/' + jcbh});
        QDir().mkpath(pic + u'/' + jcbh);
        QFile image(pic + u'/' + jcbh + QStringLiteral("/1.jpg"));
        if (image.open(QIODevice::WriteOnly))
            image.write(QByteArray(e < large ? 3 << 20 : 20000, 'x'));
    }
    tx.commit();
}

// Starts a restore of file on the screen, whole or of the examinations of one day, and answers
// yes to its question.
void startRestore(testing::MainWindowFixture &f, TFrmDataBakRestore &screen, const QString &file,
                  bool ranged = false, QDate day = QDate(2024, 3, 5))
{
    screen.cbDuration->setChecked(ranged);
    screen.dtpStartTime->setDate(day);
    screen.dtpEndTime->setDate(day);
    screen.EdtRestoreFileName->setText(file);
    f.services.messages.answers << ui::Yes;
    screen.sbStartRestore->click();
}

// Spoils one byte in the middle of the root page of a table or index of a database file.
void flipByteInPageOf(const QString &path, const QString &btree)
{
    qint64 root = 0, pageSize = 0;
    {
        sql::Database db;
        db.open(path, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
        root = db.scalar(QStringLiteral("select rootpage from sqlite_master where name = ?"), {btree}).toLongLong();
        pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    }
    QVERIFY(root > 1 && pageSize > 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 at = (root - 1) * pageSize + pageSize / 2;
    QVERIFY(f.seek(at));
    char c = 0;
    QVERIFY(f.getChar(&c));
    QVERIFY(f.seek(at));
    QVERIFY(f.putChar(char(c ^ 0x5a)));
}

int examsIn(const QString &backup)
{
    sql::Database db;
    db.open(backup, DBPasswordBytes(), sql::Database::Mode::ReadOnly);
    return db.scalar(QStringLiteral("select count(*) from PatientInfo")).toInt();
}

} // namespace

// The backup screen and the main window's ways into it.
class TestBackupWindow : public QObject
{
    Q_OBJECT

private slots:
    void screenButtonsFollowTheNames()
    {
        testing::MainWindowFixture f;
        f.dm->ADOConMain.execute(QStringLiteral("insert into PatientInfo (jcbh) values ('E1')"));
        BackupContext context;
        context.live = &f.dm->ADOConMain;
        TFrmDataBakRestore screen(context);
        QVERIFY(!screen.sbStartBak->isEnabled());
        QVERIFY(!screen.sbStartRestore->isEnabled());
        QCOMPARE(screen.xpPC1->count(), 3);
        QVERIFY(screen.xpPC1->isTabEnabled(0));
        QVERIFY(screen.xpPC1->isTabEnabled(1) && screen.xpPC1->isTabEnabled(2));

        screen.EdtBakFileName->setText(f.folder.file(QStringLiteral("nowhere/x.dbbak")));
        QVERIFY(!screen.sbStartBak->isEnabled());
        screen.EdtBakFileName->setText(f.folder.file(QStringLiteral("DBBack/x.dbbak")));
        QVERIFY(screen.sbStartBak->isEnabled());
        screen.EdtRestoreFileName->setText(f.folder.file(QStringLiteral("DBBack/x.dbbak")));
        QVERIFY(!screen.sbStartRestore->isEnabled());

        // A start after the end, even by one day, stops before anything is written.
        screen.cbDuration->setChecked(true);
        screen.dtpStartTime->setDate(QDate(2024, 3, 6));
        screen.dtpEndTime->setDate(QDate(2024, 3, 5));
        screen.sbStartBak->click();
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("您选择了按时间段备份数据，结束时间必须在开始时间之后！"));
        QVERIFY(!QFile::exists(f.folder.file(QStringLiteral("DBBack/x.dbbak"))));

        // A manual backup leaves the main connection open, and the set restores.
        screen.cbDuration->setChecked(false);
        screen.sbStartBak->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("备份患者图文及视频资料成功！"));
        QVERIFY(f.dm->ADOConMain.isOpen());
        QCOMPARE(screen.result(), int(QDialog::Accepted));
        QVERIFY(!screen.restored());
        QCOMPARE(examsIn(f.folder.file(QStringLiteral("DBBack/x.dbbak"))), 1);
    }

    void restoreAsksFirstAndRefusesForeignFiles()
    {
        testing::MainWindowFixture f;
        TFrmDataBakRestore screen(f.main->backupContext());
        const QString foreign = f.folder.file(QStringLiteral("DBBack/foreign.dbbak"));
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'z'));
        file.close();
        screen.EdtRestoreFileName->setText(foreign);
        screen.sbStartRestore->click();
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("无法打开您选择的备份文件，请确认这是系统备份文件！"));

        const QString bak = f.folder.file(QStringLiteral("DBBack/good.dbbak"));
        QVERIFY(screen.BackupDatabaseTo(f.folder.file(QStringLiteral("DBBack")), bak).ok());
        f.dm->ADOConMain.execute(QStringLiteral("insert into PatientInfo (jcbh) values ('LATER')"));
        screen.EdtRestoreFileName->setText(bak);
        f.services.messages.answers << ui::No;
        screen.sbStartRestore->click();
        QCOMPARE(f.services.messages.shown.last().caption, QStringLiteral("请您确认"));
        QCOMPARE(f.dm->ADOConMain.scalar(QStringLiteral("select count(*) from PatientInfo")).toInt(), 1);
        f.services.messages.answers << ui::Yes;
        screen.sbStartRestore->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("恢复患者图文及视频资料成功！"));
        // The main connection is open again, on the restored file.
        QVERIFY(f.dm->ADOConMain.isOpen());
        QCOMPARE(f.dm->ADOConMain.scalar(QStringLiteral("select count(*) from PatientInfo")).toInt(), 0);
        QVERIFY(f.dm->settings.isOpen());
        QVERIFY(screen.restored());
    }

    // A backup that opens but lacks the program's tables is refused before anything is asked,
    // with what it lacks.
    void restoreNamesWhatTheBackupLacks()
    {
        testing::MainWindowFixture f;
        TFrmDataBakRestore screen(f.main->backupContext());
        const QString partial = f.folder.file(QStringLiteral("DBBack/partial.dbbak"));
        testing::WriteDamagedDatabase(partial, testing::Damage::OnlyPatientInfo);
        const QByteArray live = testing::ReadBytes(f.dm->mainDatabasePath());
        screen.EdtRestoreFileName->setText(partial);
        screen.sbStartRestore->click();
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown.last().kind, ui::MessageKind::Error);
        QVERIFY2(f.services.messages.shown.last().text.contains(QStringLiteral("缺少数据表：")),
                 qPrintable(f.services.messages.shown.last().text));
        QVERIFY(f.services.messages.shown.last().text.contains(QStringLiteral("UserInfo")));
        QVERIFY(!screen.restored());
        QCOMPARE(testing::ReadBytes(f.dm->mainDatabasePath()), live);
    }

    // A backup carried on a failing stick: one byte of a page near its end is wrong. It opens and
    // lists its examinations and users; the restore must find the damage before it writes
    // anything, say so, and leave the clinic's database and pictures as they were.
    void restoreRefusesABackupWithADamagedPage_data()
    {
        QTest::addColumn<bool>("ranged");
        QTest::addColumn<QString>("page"); // the b-tree whose root page is damaged; "": the last page
        QTest::newRow("whole") << false << QString();
        QTest::newRow("date range") << true << QString();
        // A page the check cannot decrypt at all: it stops the check with an error.
        QTest::newRow("whole, an index page") << false << QStringLiteral("idx_PatientInfo_jcsj");
        QTest::newRow("date range, an index page") << true << QStringLiteral("idx_PatientInfo_jcsj");
    }
    void restoreRefusesABackupWithADamagedPage()
    {
        QFETCH(bool, ranged);
        QFETCH(QString, page);
        testing::MainWindowFixture f;
        sql::Database &db = f.dm->ADOConMain;
        const QString pic = f.folder.file(QStringLiteral("pic"));
        f.main->settings.PicBaseDir = pic;
        db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm, jcsj, picdir) values (?, ?, ?, ?)"),
                   {QStringLiteral("20240305-000001"), QStringLiteral("甲"), QStringLiteral("2024-03-05"),
                    pic + QStringLiteral("/20240305-000001")});
        QVERIFY(testing::WriteBytes(pic + QStringLiteral("/20240305-000001/img1.jpg"), "backed up"));
        // Enough pages that the last one holds data, as a clinic's file does.
        db.execute(QStringLiteral("create table filler (b blob)"));
        for (int i = 0; i < 40; ++i)
            db.execute(QStringLiteral("insert into filler values (?)"), {QByteArray(3000, char('a' + i % 26))});
        const QString bak = f.folder.file(QStringLiteral("DBBack/x.dbbak"));
        {
            TFrmDataBakRestore maker(f.main->backupContext());
            QVERIFY(maker.BackupDatabaseTo(f.folder.file(QStringLiteral("DBBack")), bak).ok());
        }
        if (page.isEmpty())
            testing::FlipByteInLastPage(bak);
        else
            flipByteInPageOf(bak, page);
        QVERIFY(testing::WriteBytes(pic + QStringLiteral("/20240305-000001/img1.jpg"), "today's"));
        db.execute(QStringLiteral("update PatientInfo set xm = '甲（今天改过）'"));
        const QByteArray live = testing::ReadBytes(f.dm->mainDatabasePath());
        const QStringList dbBackBefore =
            QDir(f.folder.file(QStringLiteral("DBBack"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        TFrmDataBakRestore screen(f.main->backupContext());
        screen.show();
        startRestore(f, screen, bak, ranged);

        const auto &shown = f.services.messages.shown;
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().kind, ui::MessageKind::Error);
        QVERIFY2(shown.last().text.startsWith(QStringLiteral("您选择的备份文件已损坏，不能用它恢复：")),
                 qPrintable(shown.last().text));
        QVERIFY(shown.last().text.contains(QStringLiteral("未作任何改动")));
        // It says what failed: a page, not the password.
        QVERIFY2(shown.last().text.contains(QStringLiteral("数据库文件已损坏：有数据页")), qPrintable(shown.last().text));
        QVERIFY(!shown.last().text.contains(QStringLiteral("密码")));
        for (const auto &m : shown)
            QVERIFY(!m.text.contains(QStringLiteral("成功")));
        // Nothing is being prepared any more.
        QCOMPARE(screen.pnlInfo->text(), QString());
        QCOMPARE(screen.pg1->value(), 0);
        QVERIFY(!screen.restored());
        // Nothing changed: the live file byte for byte, the pictures, no safety copy.
        QVERIFY(db.isOpen());
        QCOMPARE(testing::ReadBytes(f.dm->mainDatabasePath()), live);
        QCOMPARE(testing::ReadBytes(pic + QStringLiteral("/20240305-000001/img1.jpg")), QByteArray("today's"));
        // The check runs while the files are staged: whatever was staged is gone again.
        QCOMPARE(QDir(pic + QStringLiteral("/20240305-000001")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("img1.jpg")});
        QVERIFY(!QFile::exists(f.dm->mainDatabasePath() + QStringLiteral(".restore~")));
        QCOMPARE(QDir(f.folder.file(QStringLiteral("DBBack"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 dbBackBefore);
        // The screen stays usable for another file.
        QVERIFY(screen.isVisible());
        QVERIFY(screen.sbStartRestore->isEnabled());
        QVERIFY(!screen.grab().isNull());
    }

    // Sets that hold no folder for some or all examinations: a database file carried alone, a
    // date-range set (every row, only the range's folders) and the safety copy a whole restore
    // left in DBBack. Restored whole, an examination the set holds a folder for gets exactly its
    // files; any other keeps today's pictures and videos, and the message names it.
    void wholeRestoreKeepsWhatTheSetDoesNotHold_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QStringList>("held"); // the examinations the set holds folders for
        QTest::newRow("database file alone") << QStringLiteral("alone") << QStringList();
        QTest::newRow("date-range set") << QStringLiteral("range") << QStringList{QStringLiteral("20240305-000001")};
        QTest::newRow("safety copy") << QStringLiteral("safety") << QStringList();
    }
    void wholeRestoreKeepsWhatTheSetDoesNotHold()
    {
        QFETCH(QString, set);
        QFETCH(QStringList, held);
        testing::MainWindowFixture f;
        sql::Database &db = f.dm->ADOConMain;
        const QString pic = f.folder.file(QStringLiteral("pic")), video = f.folder.file(QStringLiteral("video"));
        f.main->settings.PicBaseDir = pic;
        f.main->settings.VideoBaseDir = video;
        QDateTime clock(QDate(2024, 3, 7), QTime(9, 0));
        f.main->backupClock = [&] { return clock; };
        const QStringList exams{QStringLiteral("20240305-000001"), QStringLiteral("20240306-000001")};
        for (const QString &x : exams) {
            db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm, jcsj, picdir, VideoDir) values (?, ?, ?, ?, ?)"),
                       {x, QStringLiteral("患者") + x.right(1), x.left(4) + u'-' + x.mid(4, 2) + u'-' + x.mid(6, 2),
                        pic + u'/' + x, video + u'/' + x});
            QVERIFY(testing::WriteBytes(pic + u'/' + x + QStringLiteral("/1.jpg"), "backed up"));
            QVERIFY(testing::WriteBytes(video + u'/' + x + QStringLiteral("/v.avi"), "backed up"));
        }
        const auto restore = [&](const QString &file) {
            TFrmDataBakRestore screen(f.main->backupContext());
            startRestore(f, screen, file);
            clock = clock.addSecs(3600);
        };
        QString bak = f.folder.file(QStringLiteral("set/x.dbbak"));
        {
            QDir().mkpath(f.folder.file(QStringLiteral("set")));
            TFrmDataBakRestore screen(f.main->backupContext());
            screen.EdtBakFileName->setText(bak);
            screen.cbDuration->setChecked(set == QLatin1String("range"));
            screen.dtpStartTime->setDate(QDate(2024, 3, 5));
            screen.dtpEndTime->setDate(QDate(2024, 3, 5));
            screen.sbStartBak->click();
            QVERIFY(!f.services.messages.shown.isEmpty());
            QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("备份患者图文及视频资料成功！"));
        }
        if (set == QLatin1String("alone")) {
            const QString carried = f.folder.file(QStringLiteral("stick/x.dbbak"));
            QDir().mkpath(f.folder.file(QStringLiteral("stick")));
            QVERIFY(QFile::copy(bak, carried));
            bak = carried;
        } else if (set == QLatin1String("safety")) {
            // The way back offered by the question: the copy of the database a restore replaced.
            restore(bak);
            QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("恢复患者图文及视频资料成功！"));
            bak = f.folder.file(QStringLiteral("DBBack/") + SafetyCopyName(QDateTime(QDate(2024, 3, 7), QTime(9, 0))));
            QVERIFY(QFile::exists(bak));
        }
        // Today's pictures and videos, beside those backed up.
        for (const QString &x : exams) {
            QVERIFY(testing::WriteBytes(pic + u'/' + x + QStringLiteral("/2.jpg"), "today"));
            QVERIFY(testing::WriteBytes(video + u'/' + x + QStringLiteral("/v2.avi"), "today"));
        }
        QMap<QString, QMap<QString, QByteArray>> before;
        for (const QString &x : exams) {
            before.insert(pic + u'/' + x, testing::FileTree(pic + u'/' + x));
            before.insert(video + u'/' + x, testing::FileTree(video + u'/' + x));
        }

        f.services.messages.shown.clear();
        restore(bak);

        const auto &shown = f.services.messages.shown;
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().kind, ui::MessageKind::Info);
        const QString text = shown.last().text;
        QVERIFY2(text.startsWith(QStringLiteral("系统数据库已恢复。")), qPrintable(text));
        using Tree = QMap<QString, QByteArray>;
        for (const QString &x : exams) {
            if (held.contains(x)) {
                QCOMPARE(testing::FileTree(pic + u'/' + x), (Tree{{QStringLiteral("1.jpg"), "backed up"}}));
                QCOMPARE(testing::FileTree(video + u'/' + x),
                         (Tree{{QStringLiteral("1.jpg"), "backed up"}, {QStringLiteral("v.avi"), "backed up"}}));
                QVERIFY(!text.contains(x));
            } else {
                for (const QString &folder : {pic + u'/' + x, video + u'/' + x})
                    QCOMPARE(testing::FileTree(folder), before.value(folder));
                QVERIFY2(text.contains(x + QStringLiteral(" 患者") + x.right(1)), qPrintable(text));
            }
        }
        QVERIFY(text.contains(QStringLiteral("以下 %1 位患者的图像和视频文件夹不在备份中").arg(exams.size() - held.size())));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from PatientInfo")).toInt(), 2);
    }

    // A set made on the clinic's previous computer names folders under another program folder.
    // Its files come back into today's roots under the examinations' folder names, the restored
    // rows name those folders, and the main window shows the pictures; whole or by date range.
    void restoreOfASetMadeUnderAnotherFolder_data()
    {
        QTest::addColumn<bool>("ranged");
        QTest::newRow("whole") << false;
        QTest::newRow("date range") << true;
    }
    void restoreOfASetMadeUnderAnotherFolder()
    {
        QFETCH(bool, ranged);
        testing::MainWindowFixture f;
        sql::Database &db = f.dm->ADOConMain;
        const QString oldPic = f.folder.file(QStringLiteral("old/图像文件"));
        const QString oldVideo = f.folder.file(QStringLiteral("old/视频文件"));
        const QString x = QStringLiteral("20240305-000001");
        db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm, jcsj, picdir, VideoDir) values (?, ?, ?, ?, ?)"),
                   {x, QStringLiteral("甲"), QStringLiteral("2024-03-05"), oldPic + u'/' + x, oldVideo + u'/' + x});
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QDir().mkpath(oldPic + u'/' + x);
        QVERIFY(image.save(oldPic + u'/' + x + QStringLiteral("/1.jpg"), "JPEG"));
        const QByteArray picture = testing::ReadBytes(oldPic + u'/' + x + QStringLiteral("/1.jpg"));
        QVERIFY(testing::WriteBytes(oldVideo + u'/' + x + QStringLiteral("/v.avi"), "video"));
        f.main->settings.PicBaseDir = oldPic;
        f.main->settings.VideoBaseDir = oldVideo;
        const QString bak = f.folder.file(QStringLiteral("DBBack/x.dbbak"));
        {
            TFrmDataBakRestore maker(f.main->backupContext());
            QVERIFY(maker.BackupDatabaseTo(f.folder.file(QStringLiteral("DBBack")), bak).ok());
        }
        // The new computer: other roots, the old folder gone, the examination not in the database.
        QDir(f.folder.file(QStringLiteral("old"))).removeRecursively();
        db.execute(QStringLiteral("delete from PatientInfo"));
        const QString pic = f.folder.file(QStringLiteral("图像"));
        const QString video = f.folder.file(QStringLiteral("视频"));
        f.main->settings.PicBaseDir = pic;
        f.main->settings.VideoBaseDir = video;

        TFrmDataBakRestore screen(f.main->backupContext());
        startRestore(f, screen, bak, ranged);

        const auto &last = f.services.messages.shown.last();
        QCOMPARE(last.kind, ui::MessageKind::Info);
        QVERIFY2(last.text.startsWith(QStringLiteral("恢复患者图文及视频资料成功！")), qPrintable(last.text));
        QVERIFY(last.text.contains(QStringLiteral("1 位患者的图像和视频文件夹在备份中位于其他位置")));
        QCOMPARE(testing::ReadBytes(pic + u'/' + x + QStringLiteral("/1.jpg")), picture);
        QCOMPARE(testing::ReadBytes(video + u'/' + x + QStringLiteral("/v.avi")), QByteArray("video"));
        QCOMPARE(db.select(QStringLiteral("select picdir, VideoDir from PatientInfo")).rows,
                 (QList<QVariantList>{{pic + u'/' + x, video + u'/' + x}}));
        QVERIFY(!QFileInfo::exists(f.folder.file(QStringLiteral("old"))));
        QVERIFY(f.main->recordCommands->OpenPatient(x));
        QCOMPARE(f.main->imgEMV1->strip()->count(), 1);
    }

    void weeklyBackupFiresOncePerRun()
    {
        testing::MainWindowFixture f;
        const QString dir = f.folder.file(QStringLiteral("auto"));
        QVERIFY(QDir().mkpath(dir));
        f.main->settings.AutoBakDay = 1;
        f.main->settings.AutoBakTime = QTime(13, 30);
        f.main->settings.AutoBakDir = dir;
        QDateTime now({2024, 3, 4}, {13, 29, 40}); // a Monday
        f.main->backupClock = [&] { return now; };
        f.main->tmAutoBak->start();
        const QString bak = dir + QStringLiteral("/DATA.dbbak");

        const QList<QDateTime> ticks = {QDateTime({2024, 3, 4}, {13, 29, 40}),
                                        QDateTime({2024, 3, 4}, {13, 30, 10}),
                                        QDateTime({2024, 3, 4}, {13, 30, 40})};
        const QList<bool> written = {false, true, false};
        for (int i = 0; i < ticks.size(); ++i) {
            now = ticks.at(i);
            QFile::remove(bak);
            f.main->tmAutoBakTimer();
            QCOMPARE(QFile::exists(bak), written.at(i));
        }
        QVERIFY(!f.main->tmAutoBak->isActive());
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("数据自动备份完成！"));
        QVERIFY(f.dm->ADOConMain.isOpen());

        // A backup that cannot be written is not reported as done.
        f.main->tmAutoBak->start();
        now = QDateTime({2024, 3, 11}, {13, 30, 5});
        QVERIFY(QDir().mkpath(bak + QStringLiteral(".part~/x")));
        f.main->tmAutoBakTimer();
        QCOMPARE(f.services.messages.shown.last().kind, ui::MessageKind::Error);
    }

    void backupAndLeaveWritesTheSet()
    {
        testing::MainWindowFixture f;
        const QString dir = f.folder.file(QStringLiteral("auto"));
        f.main->settings.AutoBakDir = dir;
        f.main->show();
        // A failed backup returns to the dialog: the user cancels there, then tries again.
        QList<int> choices = {ExitBackupAndLeave, ExitCancel, ExitBackupAndLeave};
        f.main->chooseExitMethod = [&] { return choices.takeFirst(); };
        // No folder yet: the backup fails, the program stays and says so.
        QVERIFY(!f.main->close());
        QCOMPARE(f.services.messages.shown.last().text, BackupFailedMessage);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(f.main->close());
        QCOMPARE(f.main->FExitMethod, int(ExitBackupAndLeave));
        QCOMPARE(examsIn(dir + QStringLiteral("/DATA.dbbak")), 0);
    }

    // The live database named as the file to write or to read from is refused by every tab's
    // start, and the file stays as it was.
    void everyStartRefusesTheLiveDatabase_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("backup") << 0;
        QTest::newRow("restore") << 1;
        QTest::newRow("vocabulary backup") << 2;
        QTest::newRow("vocabulary restore") << 3;
        QTest::newRow("template backup") << 4;
    }

    void everyStartRefusesTheLiveDatabase()
    {
        QFETCH(int, which);
        testing::MainWindowFixture f;
        TFrmDataBakRestore screen(f.main->backupContext());
        const QString live = f.dm->mainDatabasePath();
        QFile file(live);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const struct
        {
            QLineEdit *edit;
            void (TFrmDataBakRestore::*start)();
        } starts[] = {
            {screen.EdtBakFileName, &TFrmDataBakRestore::sbStartBakClick},
            {screen.EdtRestoreFileName, &TFrmDataBakRestore::sbStartRestoreClick},
            {screen.EdtBakFileNameB, &TFrmDataBakRestore::sbStartBak2Click},
            {screen.EdtRestoreFileNameB, &TFrmDataBakRestore::sbStartRestore2Click},
            {screen.EdtBakFileNameC, &TFrmDataBakRestore::sbStartBak3Click},
        };
        starts[which].edit->setText(live);
        (screen.*starts[which].start)();
        QVERIFY(!f.services.messages.shown.isEmpty());
        QCOMPARE(f.services.messages.shown.last().text,
                 QStringLiteral("不能选择系统数据库或它的副本作为备份或恢复的文件，请您另选一个文件。"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // After a whole restore the window opens the examination that was open, or the nearest one
    // the restored database holds, or none, and says nothing about it.
    void wholeRestoreOpensTheNearestExaminationSilently_data()
    {
        QTest::addColumn<QStringList>("backedUp");
        QTest::addColumn<QString>("opened"); // after
        QTest::newRow("the next one") << QStringList{"20240101-000001", "20240103-000001"}
                                      << QStringLiteral("20240103-000001");
        QTest::newRow("the one before") << QStringList{"20240101-000001"} << QStringLiteral("20240101-000001");
        QTest::newRow("none left") << QStringList() << QString();
    }
    void wholeRestoreOpensTheNearestExaminationSilently()
    {
        QFETCH(QStringList, backedUp);
        QFETCH(QString, opened);
        testing::MainWindowFixture f;
        sql::Database &db = f.dm->ADOConMain;
        const auto add = [&](const QString &jcbh) {
            db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm, jcsj, ZT1) values (?, ?, ?, '1')"),
                       {jcbh, QStringLiteral("患者") + jcbh, QStringLiteral("2024-01-01")});
        };
        for (const QString &jcbh : backedUp)
            add(jcbh);
        const QString bak = f.folder.file(QStringLiteral("DBBack/x.dbbak"));
        {
            TFrmDataBakRestore screen(f.main->backupContext());
            QVERIFY(screen.BackupDatabaseTo(f.folder.file(QStringLiteral("DBBack")), bak).ok());
        }
        const QString later = QStringLiteral("20240102-000001");
        add(later);
        QVERIFY(f.main->recordCommands->OpenPatient(later));
        QCOMPARE(f.main->FCurrentExamNo, later);
        f.services.messages.shown.clear();

        testing::OnNextModal([&](QDialog *dialog) {
            auto *screen = qobject_cast<TFrmDataBakRestore *>(dialog);
            QVERIFY(screen);
            screen->EdtRestoreFileName->setText(bak);
            f.services.messages.answers << ui::Yes;
            screen->sbStartRestore->click();
        });
        f.main->mxbDBBackReStore->click();

        QCOMPARE(f.main->FCurrentExamNo, opened);
        QCOMPARE(f.main->recordCommands->isModified(), false);
        // The question and the success; no word about the examination that was open.
        QCOMPARE(f.services.messages.shown.size(), 2);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("恢复患者图文及视频资料成功！"));
    }

    // The copies run on a worker: the screen keeps painting its progress, and closing it offers
    // to stop; stopped, the backup leaves no file.
    void backupRunsOffTheWindowAndStopsWhenClosed()
    {
        testing::MainWindowFixture f;
        sql::Database &db = f.dm->ADOConMain;
        const QString pic = f.folder.file(QStringLiteral("pic"));
        {
            sql::Transaction tx(db);
            for (int e = 0; e < 3000; ++e) {
                const QString jcbh = QStringLiteral("20240101-%1").arg(e, 6, 10, QLatin1Char('0'));
                db.execute(QStringLiteral("insert into PatientInfo (jcbh, xm, picdir) values (?, ?, ?)"),
                           {jcbh, QStringLiteral("患者"), pic + u'/' + jcbh});
                QDir().mkpath(pic + u'/' + jcbh);
                QFile image(pic + u'/' + jcbh + QStringLiteral("/1.jpg"));
                QVERIFY(image.open(QIODevice::WriteOnly));
                image.write(QByteArray(20000, 'x'));
            }
            tx.commit();
        }
        TFrmDataBakRestore screen(f.main->backupContext());
        screen.show();
        const QString b = f.folder.file(QStringLiteral("DBBack/x.dbbak"));
        screen.EdtBakFileName->setText(b);
        QString shownWhileWorking;
        QImage painted;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, &screen, [&] {
            // Once the bar has moved, the window is painted and the user closes it.
            if (screen.pg1->value() <= 0 || !shownWhileWorking.isEmpty())
                return;
            shownWhileWorking = screen.pnlInfo->text();
            painted = screen.grab().toImage();
            f.services.messages.answers << ui::Yes;
            screen.close();
        });
        watch.start();
        screen.sbStartBak->click();
        watch.stop();

        QVERIFY2(shownWhileWorking.startsWith(QStringLiteral("正在备份患者 ")), qPrintable(shownWhileWorking));
        QVERIFY(!painted.isNull());
        QVERIFY(screen.cancelRequested());
        QCOMPARE(f.services.messages.shown.at(f.services.messages.shown.size() - 2).kind, ui::MessageKind::Question);
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("数据备份已中止，没有写入备份文件。"));
        QVERIFY(!QFile::exists(b));
        QCOMPARE(QDir(f.folder.file(QStringLiteral("DBBack"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        // The screen is usable again, and no longer says it is stopping.
        QCOMPARE(screen.pnlInfo->text(), QString());
        QCOMPARE(screen.pg1->value(), 0);
        QVERIFY(screen.sbStartBak->isEnabled());
        QVERIFY(screen.isVisible());
    }

    // Before the screen, unsaved typing is offered for saving whenever the user may save, with
    // the examination's command group folded away as it is when the backup command is clicked.
    void unsavedExaminationIsOfferedForSaving_data()
    {
        QTest::addColumn<bool>("maySave");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("screenShown");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("yes saves, then the screen") << true << int(ui::Yes) << true << true << QStringLiteral("张三");
        QTest::newRow("no goes on unsaved") << true << int(ui::No) << true << true << QString();
        QTest::newRow("cancel stops") << true << int(ui::Cancel) << true << false << QString();
        QTest::newRow("no save right, no question") << false << 0 << false << true << QString();
    }
    void unsavedExaminationIsOfferedForSaving()
    {
        QFETCH(bool, maySave);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, screenShown);
        QFETCH(QString, storedName);
        testing::MainWindowFixture f;
        if (!maySave) {
            f.dm->ADOConMain.execute(QStringLiteral("update UserInfo set F2 = '0' where UserName = 'admin'"));
            f.main->ApplyUserRights(QStringLiteral("admin"));
        }
        f.main->show();
        f.main->recordCommands->registerExam();
        const QString exam = f.main->FCurrentExamNo;
        QVERIFY(!exam.isEmpty());
        f.main->entryPanel->EdtXM->setText(QStringLiteral("张三"));
        f.main->entryPanel->EdtNl->setText(QStringLiteral("30"));
        QVERIFY(f.main->recordCommands->isModified());
        // The backup command's group is open, so the save button is not on screen.
        f.main->mobMenu->openGroup(5);
        QVERIFY(f.main->mxbDBBackReStore->isVisible());
        QVERIFY(!f.main->mxbSavePatient->isVisible());
        f.services.messages.shown.clear();
        if (asked)
            f.services.messages.answers << answer;

        // The screen, when it comes, is noted and closed; the watch ends with the test.
        bool shown = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &watch, [&] {
            if (auto *screen = qobject_cast<TFrmDataBakRestore *>(QApplication::activeModalWidget())) {
                shown = true;
                static_cast<QDialog *>(screen)->reject();
            }
        });
        watch.start(10);
        f.main->mxbDBBackReStore->click();
        watch.stop();
        QCOMPARE(shown, screenShown);

        const auto &shownMessages = f.services.messages.shown;
        QCOMPARE(std::count_if(shownMessages.begin(), shownMessages.end(),
                               [](const auto &m) { return m.kind == ui::MessageKind::Question; }),
                 asked ? 1 : 0);
        if (asked) {
            QCOMPARE(f.services.messages.shown.first().kind, ui::MessageKind::Question);
            QCOMPARE(f.services.messages.shown.first().caption, QStringLiteral("请您确认"));
            QCOMPARE(f.services.messages.shown.first().text,
                     QStringLiteral("当前患者的资料还未保存，您要保存吗？（备份/恢复操作将会断开与数据库的连接）\r\r"
                                    "是 - 保存；否 - 不保存并退出； 取消 - 取消备份/恢复操作。"));
        }
        QCOMPARE(f.dm->ADOConMain.scalar(QStringLiteral("select ifnull(xm, '') from PatientInfo where jcbh = ?"),
                                         {exam}).toString(),
                 storedName);
    }

    // With several copy lanes the screen still counts the examinations in order, and ends on the
    // last one beside a full bar.
    void progressCountsInOrder()
    {
        testing::MainWindowFixture f;
        const int n = 400;
        addExams(f, n, 30);
        TFrmDataBakRestore screen(f.main->backupContext());
        screen.show();
        PaintedProgress progress;
        screen.EdtBakFileName->setText(f.folder.file(QStringLiteral("DBBack/y.dbbak")));
        screen.sbStartBak->click();
        QCOMPARE(f.services.messages.shown.last().text, QStringLiteral("备份患者图文及视频资料成功！"));

        const QList<std::pair<int, int>> counts = progress.counts();
        QVERIFY(!counts.isEmpty());
        for (int i = 1; i < counts.size(); ++i)
            QVERIFY2(counts.at(i).first >= counts.at(i - 1).first,
                     qPrintable(QStringLiteral("%1/%3 after %2/%3")
                                    .arg(counts.at(i).first)
                                    .arg(counts.at(i - 1).first)
                                    .arg(n)));
        for (const auto &[position, count] : counts)
            QCOMPARE(count, n);
        // The last examination's line stands beside the full bar once the copies are done.
        QVERIFY2(screen.pnlInfo->text().endsWith(QStringLiteral("   %1/%1").arg(n)),
                 qPrintable(screen.pnlInfo->text()));
        QCOMPARE(screen.pg1->value(), screen.pg1->maximum());
    }

    // The silent backups (weekly, and before leaving) say what they do from their first painting,
    // while the database is still being copied.
    void silentBackupSaysWhatItDoesFromTheStart()
    {
        testing::MainWindowFixture f;
        addExams(f, 50);
        const QString dir = f.folder.file(QStringLiteral("auto"));
        QVERIFY(QDir().mkpath(dir));
        f.main->settings.AutoBakDir = dir;
        PaintedProgress progress;
        QVERIFY(f.main->BackupToAutoBakDir().ok());
        QVERIFY(!progress.painted.isEmpty());
        QCOMPARE(progress.painted.first().text, QStringLiteral("正在备份系统数据库，请稍候 ..."));
        for (const auto &painted : std::as_const(progress.painted))
            QVERIFY2(!painted.text.isEmpty(), "a blank progress line was painted");
    }

    void commandIsShown()
    {
        testing::MainWindowFixture f;
        f.main->show();
        QVERIFY(!f.main->mxbDBBackReStore->isHidden());
        QVERIFY(f.main->mxbDBBackReStore->isEnabled());
    }
};

QTEST_MAIN(TestBackupWindow)
#include "tst_backup_window.moc"
