// The bulk deletion of examinations chosen on the search screen: what it removes, its windows'
// texts, a failure part-way, and the main window's examination when it was among them.
#include "tests/support/FakeMessageService.h"
#include "tests/workstation/records/RecordsFixture.h"
#include "workstation/records/ExamFormView.h"
#include "workstation/records/ExamRecordController.h"
#include "workstation/records/PatientSearch.h"
#include "workstation/records/UDelMultiPatient.h"
#include "common/SearchResultModel.h"
#include "common/UQryPatientInfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using testing::RecordsFixture;

namespace {

class NullForm final : public ExamFormView
{
public:
    ExamEntryFields entryFields() const override { return {}; }
    ExamReportTexts reportTexts() const override { return {}; }
    QString trimAgeText() override { return {}; }
    void rejectAge() override {}
    void showExam(const ExamRecord &record) override { shown = record.jcbh; }
    void clearForNewExam(const QString &) override {}
    QString shown;
};

struct DeleteFixture : RecordsFixture
{
    // An examination as registration leaves it, with rows in every table that names it and a
    // file in each of its two folders.
    qint64 addExam(const QString &number, const QString &xm)
    {
        const QString pic = ExamRecords::ExamFolder(records.picBaseDir(), number);
        const QString video = ExamRecords::ExamFolder(records.videoBaseDir(), number);
        for (const QString &dir : {pic, video}) {
            QDir().mkpath(dir);
            QFile file(dir + QStringLiteral("/1.jpg"));
            file.open(QIODevice::WriteOnly);
        }
        db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm, picdir, VideoDir) "
                                  "VALUES (?, '1', '2024-03-14', ?, ?, ?)"),
                   {number, xm, pic, video});
        const qint64 id = db.lastInsertId();
        for (const char *table : {"PatientImageFlag", "PatientImagePos", "PatientInfoChgLog",
                                  "PatientSelectedImg"})
            db.execute(QStringLiteral("INSERT INTO %1 (jcbh) VALUES (?)").arg(QLatin1String(table)),
                       {number});
        return id;
    }

    int rowsOf(const QString &number)
    {
        int n = 0;
        for (const char *table : {"PatientInfo", "PatientImageFlag", "PatientImagePos",
                                  "PatientInfoChgLog", "PatientSelectedImg"})
            n += count(QLatin1String(table), number);
        return n;
    }

    bool foldersExist(const QString &number)
    {
        return QFileInfo::exists(ExamRecords::ExamFolder(records.picBaseDir(), number))
               || QFileInfo::exists(ExamRecords::ExamFolder(records.videoBaseDir(), number));
    }

    DeleteOneExam realDelete()
    {
        return [this](const DeletionItem &item) { return DeleteExamination(records, db, item); };
    }

    testing::ScopedServices services;
};

// Sets or clears the immutable attribute, which stops even root from removing the file; false
// where the file system or the test's rights do not allow it.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// The folders of deleted examinations still waiting for their removal under a root.
int asideFolders(const QString &root)
{
    return int(QDir(root).entryList({QStringLiteral(".deleted-*")},
                                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

// Answers the next modal window: presses its start button once it shows.
void pressWhenShown(const char *buttonName)
{
    QTimer::singleShot(0, [buttonName] {
        if (QWidget *modal = QApplication::activeModalWidget())
            if (auto *b = modal->findChild<QPushButton *>(QLatin1String(buttonName)))
                b->click();
    });
}

} // namespace

class TestRecordsBulkDelete : public QObject
{
    Q_OBJECT
private slots:
    void nothingToDeleteShowsNoWindow()
    {
        DeleteFixture f;
        const qint64 id = f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("甲"));
        QCOMPARE(DeletePatients(f.db, QString(), 1, f.realDelete()), 0);
        QCOMPARE(DeletePatients(f.db, QString::number(id), 0, f.realDelete()), 0);
        QCOMPARE(f.rowsOf(QStringLiteral("20240315-000001")), 5);
    }

    void listTakesOnlyIntegers()
    {
        DeleteFixture f;
        const qint64 a = f.addExam(QStringLiteral("20240315-000002"), QStringLiteral("甲"));
        const qint64 b = f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("乙"));
        f.addExam(QStringLiteral("20240315-000003"), QStringLiteral("丙"));
        const QList<DeletionItem> items =
            ReadDeletionList(f.db, QStringLiteral("%1, x, %2 ,3) OR (1=1").arg(a).arg(b));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).jcbh, QStringLiteral("20240315-000001")); // in number order
        QCOMPARE(items.at(1).sID, a);
    }

    void deletesRowsAndFoldersWithProgress()
    {
        DeleteFixture f;
        QStringList numbers;
        QStringList ids;
        for (int i = 1; i <= 4; ++i) {
            numbers << QStringLiteral("20240315-00000%1").arg(i);
            ids << QString::number(f.addExam(numbers.last(), QStringLiteral("患者%1").arg(i)));
        }
        // A folder that is not named after its examination is never emptied.
        const QString foreign = f.folder.file(QStringLiteral("病人图片资料/共享"));
        QDir().mkpath(foreign);
        QFile(foreign + QStringLiteral("/keep.jpg")).open(QIODevice::WriteOnly);
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET picdir = ? WHERE jcbh = ?"),
                     {foreign, numbers.at(2)});

        const QList<DeletionItem> items = ReadDeletionList(f.db, ids.mid(0, 3).join(QLatin1Char(',')));
        QStringList progress;
        TFrmDelMultiPatient *window = nullptr;
        bool closedWhileRunning = false;
        int finished = 0;
        QStringList leftAlone;
        TFrmDelMultiPatient w(3, items, [&](const DeletionItem &item) {
            progress << window->lbProgress->text() + QLatin1Char('|') + window->lbCurPatient->text();
            // Closing and Esc are ignored while the run goes on.
            window->reject();
            QCloseEvent close;
            QApplication::sendEvent(window, &close);
            closedWhileRunning |= close.isAccepted() || finished > 0;
            return DeleteExamination(f.records, f.db, item, &leftAlone);
        });
        window = &w;
        connect(&w, &QDialog::finished, this, [&finished] { ++finished; });
        QCOMPARE(w.mmDelInfo->toPlainText(), QStringLiteral("您选择了3位患者的资料，您真的要将其全部删除吗？"));
        w.sbDelClick();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!closedWhileRunning);
        QCOMPARE(progress,
                 QStringList({QStringLiteral("正在删除第1位患者的资料，共3位患者 . . .|20240315-000001，患者1"),
                              QStringLiteral("正在删除第2位患者的资料，共3位患者 . . .|20240315-000002，患者2"),
                              QStringLiteral("正在删除第3位患者的资料，共3位患者 . . .|20240315-000003，患者3")}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.rowsOf(numbers.at(i)), 0);
        QVERIFY(!f.foldersExist(numbers.at(0)));
        QVERIFY(QFile::exists(foreign + QStringLiteral("/keep.jpg")));
        QCOMPARE(leftAlone, QStringList{foreign}); // the user is told which folders stayed
        QCOMPARE(f.rowsOf(numbers.at(3)), 5);
        QVERIFY(f.foldersExist(numbers.at(3)));
    }

    void failureNamesTheExamination_data()
    {
        QTest::addColumn<int>("failAt"); // 1-based
        QTest::addColumn<int>("result");
        QTest::newRow("second fails: the first stays deleted") << 2 << int(QDialog::Accepted);
        QTest::newRow("first fails: nothing deleted") << 1 << int(QDialog::Rejected);
    }

    void failureNamesTheExamination()
    {
        QFETCH(int, failAt);
        QFETCH(int, result);
        DeleteFixture f;
        QStringList ids;
        for (int i = 1; i <= 3; ++i)
            ids << QString::number(f.addExam(QStringLiteral("20240315-00000%1").arg(i),
                                             QStringLiteral("患者%1").arg(i)));
        int calls = 0;
        TFrmDelMultiPatient w(3, ReadDeletionList(f.db, ids.join(QLatin1Char(','))),
                              [&](const DeletionItem &item) {
                                  return ++calls != failAt && f.realDelete()(item);
                              });
        w.sbDelClick();
        QCOMPARE(w.result(), result);
        QCOMPARE(calls, failAt);
        QVERIFY(!w.isRunning());
        QCOMPARE(f.services.messages.shown.size(), 1);
        QCOMPARE(f.services.messages.shown.first().kind, ui::MessageKind::Error);
        QVERIFY(f.services.messages.shown.first().text.contains(
            QStringLiteral("20240315-00000%1，患者%1").arg(failAt)));
        QCOMPARE(f.rowsOf(QStringLiteral("20240315-000003")), 5);
    }

    // The workstation's deletion commits examinations in groups: one that cannot be deleted
    // part-way through a group stops the run there with its name; those before it are deleted
    // completely, it and those after it stay whole. The progress names each examination as
    // its deletion runs.
    void groupStopsAtAFailure()
    {
        DeleteFixture f;
        QStringList numbers, ids;
        for (int i = 1; i <= 4; ++i) {
            numbers << QStringLiteral("20240315-00000%1").arg(i);
            ids << QString::number(f.addExam(numbers.last(), QStringLiteral("患者%1").arg(i)));
        }
        QStringList progress;
        int exam = 0;
        f.records.setDeleteStepHook([&](ExamRecords::DeleteStep s) {
            if (s != ExamRecords::DeleteStep::FoldersMovedAside)
                return;
            if (auto *label = QApplication::activeModalWidget()->findChild<QLabel *>(QStringLiteral("lbProgress")))
                progress << label->text();
            if (++exam == 3)
                throw std::runtime_error("cannot be deleted");
        });
        pressWhenShown("sbDel");
        QCOMPARE(DeletePatients(f.records, f.db, ids.join(QLatin1Char(',')), 4), 1);

        QCOMPARE(progress, QStringList({QStringLiteral("正在删除第1位患者的资料，共4位患者 . . ."),
                                        QStringLiteral("正在删除第2位患者的资料，共4位患者 . . ."),
                                        QStringLiteral("正在删除第3位患者的资料，共4位患者 . . .")}));
        QCOMPARE(f.services.messages.shown.size(), 1);
        QVERIFY(f.services.messages.shown.first().text.contains(QStringLiteral("20240315-000003，患者3")));
        for (int i = 0; i < 4; ++i) {
            const bool deleted = i < 2;
            QCOMPARE(f.rowsOf(numbers.at(i)), deleted ? 0 : 5);
            QCOMPARE(f.foldersExist(numbers.at(i)), !deleted);
        }
        QVERIFY(QFile::exists(ExamRecords::ExamFolder(f.records.picBaseDir(), numbers.at(2))
                              + QStringLiteral("/1.jpg")));
        QCOMPARE(QDir(f.records.picBaseDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 numbers.mid(2));
    }

    // Removing the files of many examinations takes the disk a while: all that time the window
    // paints, its bar moves with the examinations whose files are gone, and it reaches its end
    // only once none is left.
    void progressMovesWhileFilesAreRemoved()
    {
        DeleteFixture f;
        constexpr int Exams = 60;
        constexpr int FilesEach = 100;
        QStringList ids;
        for (int i = 1; i <= Exams; ++i) {
            const QString number = QStringLiteral("20240314-%1").arg(i, 6, 10, QLatin1Char('0'));
            ids << QString::number(f.addExam(number, QStringLiteral("患者%1").arg(i)));
            const QString pic = ExamRecords::ExamFolder(f.records.picBaseDir(), number);
            for (int n = 0; n < FilesEach; ++n) {
                QFile file(pic + QStringLiteral("/%1.jpg").arg(n));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(512, 'x'));
            }
        }
        struct Sample
        {
            QImage bar;
            int value;
            int aside;
        };
        QList<Sample> samples;
        QTimer sampler;
        sampler.setInterval(2);
        connect(&sampler, &QTimer::timeout, this, [&] {
            auto *window = qobject_cast<TFrmDelMultiPatient *>(QApplication::activeModalWidget());
            if (window && window->isRunning())
                samples.append({window->suiPGB1->grab().toImage(), window->suiPGB1->value(),
                                asideFolders(f.records.picBaseDir())});
        });
        sampler.start();
        pressWhenShown("sbDel");
        QWidget parent;
        parent.show();
        QCOMPARE(DeletePatients(f.records, f.db, ids.join(QLatin1Char(',')), Exams, &parent), 1);
        sampler.stop();
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM PatientInfo")).toInt(), 0);
        QCOMPARE(asideFolders(f.records.picBaseDir()), 0);

        // The bar as painted while folders still waited for their removal: it moved on, and it
        // never showed the whole run as done while any was left.
        QList<QImage> whileRemoving;
        for (const Sample &sample : std::as_const(samples)) {
            if (sample.aside == 0)
                continue;
            QVERIFY(sample.value < Exams);
            if (!whileRemoving.contains(sample.bar))
                whileRemoving << sample.bar;
        }
        QVERIFY2(whileRemoving.size() >= 3, qPrintable(QString::number(whileRemoving.size())));
    }

    // The first group becomes final soon after the start, so that files begin to go at once,
    // and no later group keeps the window from its events for more than a twentieth of a second,
    // also while the disk lags behind. Each deletion takes at least 4 ms here, so a group's
    // time bounds its size from above; removing an examination's files takes 40 ms.
    void groupsAreCommittedSoonAndOften()
    {
        QList<DeletionItem> items;
        for (int i = 1; i <= 80; ++i)
            items.append({i, QStringLiteral("20240315-%1").arg(i, 6, 10, QLatin1Char('0')), QString()});
        int pending = 0;
        QList<int> groups;
        TFrmDelMultiPatient w(
            int(items.size()), items,
            [&](const DeletionItem &) {
                QThread::msleep(4);
                ++pending;
                return true;
            },
            nullptr,
            [&](QList<RemoveDeletedFiles> *removals) {
                for (int i = 0; i < pending; ++i)
                    *removals << [] {
                        QThread::msleep(40);
                        return true;
                    };
                groups << std::exchange(pending, 0);
                return true;
            });
        w.sbDelClick();
        QCOMPARE(w.deletedCount(), 80);
        QVERIFY2(groups.size() >= 7, qPrintable(QString::number(groups.size())));
        QVERIFY2(groups.first() <= 5, qPrintable(QString::number(groups.first())));
        QVERIFY2(*std::max_element(groups.cbegin(), groups.cend()) <= 13,
                 qPrintable(QString::number(*std::max_element(groups.cbegin(), groups.cend()))));
    }

    // What the search screen says once its list is reloaded: the success only when every
    // examination went with all its files, otherwise how many did.
    void finalMessageCountsWhatWasDeleted_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("all deleted") << QString() << QStringLiteral("患者信息删除成功！");
        QTest::newRow("the second cannot be deleted")
            << QStringLiteral("rows")
            << QStringLiteral("共3位患者，已删除1位患者的信息，其余2位患者的信息未能删除！");
        QTest::newRow("a file of the second cannot be removed")
            << QStringLiteral("file")
            << QStringLiteral("有1位已删除患者的图像或录像文件未能全部删除！");
    }
    void finalMessageCountsWhatWasDeleted()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        DeleteFixture f;
        NullForm form;
        ExamRecordController controller(f.services.messages, f.records, form);
        QWidget window;
        PatientSearch search(f.db, f.records, controller, &window);
        QStringList numbers;
        for (int i = 1; i <= 3; ++i) {
            numbers << QStringLiteral("20240314-00000%1").arg(i);
            f.addExam(numbers.last(), QStringLiteral("患者%1").arg(i));
        }
        const QString stuck = ExamRecords::ExamFolder(f.records.picBaseDir(), numbers.at(1))
                              + QStringLiteral("/1.jpg");
        if (fault == QLatin1String("rows")) {
            f.records.setDeleteStepHook([&, exam = 0](ExamRecords::DeleteStep s) mutable {
                if (s == ExamRecords::DeleteStep::FoldersMovedAside && ++exam == 2)
                    throw std::runtime_error("cannot be deleted");
            });
        } else if (fault == QLatin1String("file") && !setImmutable(stuck, true)) {
            QSKIP("the immutable attribute cannot be set here");
        }
        search.screen()->sbClearCondClick();
        pressWhenShown("sbDel");
        search.screen()->sbAllClick();

        QString left; // the aside folder that kept the immutable file
        for (const QString &name : QDir(f.records.picBaseDir())
                                       .entryList({QStringLiteral(".deleted-*")},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            left = f.records.picBaseDir() + QLatin1Char('/') + name;
        if (!left.isEmpty()) {
            setImmutable(left + QStringLiteral("/1.jpg"), false);
            QDir(left).removeRecursively();
        }
        QVERIFY(!f.services.messages.shown.isEmpty());
        QCOMPARE(f.services.messages.shown.last().text, message);
        QCOMPARE(f.services.messages.shown.last().kind, ui::MessageKind::Info);
        const int remaining = fault == QLatin1String("rows") ? 2 : 0;
        QCOMPARE(search.screen()->result()->size(), remaining);
        QCOMPARE(left.isEmpty(), fault != QLatin1String("file"));
    }

    void emptyListStartsAndCancels()
    {
        DeleteFixture f;
        TFrmDelMultiPatient w(2, {}, f.realDelete());
        w.sbDelClick();
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void openExaminationDeletedOpensAnother()
    {
        DeleteFixture f;
        NullForm form;
        ExamRecordController controller(f.services.messages, f.records, form);
        QWidget window;
        PatientSearch search(f.db, f.records, controller, &window);
        const qint64 older = f.addExam(QStringLiteral("20240314-000001"), QStringLiteral("甲"));
        const qint64 open = f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("乙"));
        Q_UNUSED(older);
        QVERIFY(controller.OpenPatient(QStringLiteral("20240315-000001")));
        pressWhenShown("sbDel");
        QCOMPARE(search.deletePatients(QString::number(open), 1), 1);
        QCOMPARE(f.records.currentExamNo(), QStringLiteral("20240314-000001"));
        QCOMPARE(form.shown, QStringLiteral("20240314-000001"));
    }

    // What is written into the open examination's folders (a recording) is ended only once the
    // deletion is confirmed, while its folders are still in place; a cancelled deletion, or one
    // of other examinations, leaves it running.
    void openExaminationIsToldOnlyOnceConfirmed_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<bool>("openListed");
        QTest::addColumn<bool>("told");
        QTest::newRow("cancelled") << QByteArray("sbExit") << true << false;
        QTest::newRow("confirmed") << QByteArray("sbDel") << true << true;
        QTest::newRow("others confirmed") << QByteArray("sbDel") << false << false;
    }
    void openExaminationIsToldOnlyOnceConfirmed()
    {
        QFETCH(QByteArray, button);
        QFETCH(bool, openListed);
        QFETCH(bool, told);
        DeleteFixture f;
        NullForm form;
        ExamRecordController controller(f.services.messages, f.records, form);
        QWidget window;
        PatientSearch search(f.db, f.records, controller, &window);
        const QString number = QStringLiteral("20240315-000001");
        const qint64 open = f.addExam(number, QStringLiteral("乙"));
        const qint64 other = f.addExam(QStringLiteral("20240314-000001"), QStringLiteral("甲"));
        QVERIFY(controller.OpenPatient(number));
        bool windowUp = false;
        QList<bool> foldersThere; // at each time the open examination is told
        connect(&controller, &ExamRecordController::examDeleting, this, [&] {
            foldersThere << f.foldersExist(number);
        });
        QTimer::singleShot(0, [&] {
            windowUp = QApplication::activeModalWidget() != nullptr;
            QVERIFY(foldersThere.isEmpty()); // not while the question stands
        });
        pressWhenShown(button.constData());
        search.deletePatients(QString::number(openListed ? open : other), 1);
        QVERIFY(windowUp);
        QCOMPARE(foldersThere, told ? QList<bool>{true} : QList<bool>{});
        QCOMPARE(f.foldersExist(number), !(told && openListed));
    }
};

QTEST_MAIN(TestRecordsBulkDelete)
#include "tst_records_bulk_delete.moc"
