// "创建资料光盘" on the main window: the export selection screen finds the examinations, exports
// the marked ones through the wizard into a folder the viewer can start from, and opens the
// examination chosen there.
#include "common/DbConstants.h"
#include "common/SearchResultModel.h"
#include "common/UQryPatientInfo.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/workstation/exchange/CdWizardDriver.h"
#include "workstation/records/ExamRecords.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <set>

// Drives the main window's disc-creation command from start to end, then checks the exported
// folder, the patient list file and the examination opened afterwards.
class TestExportMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void exportsTheMarkedExaminations()
    {
        // The fixture owns the main window, its database, the application folder and the message
        // service; the test reads that service's shown notices and fills its queued answers.
        testing::MainWindowFixture f;
        // Records what the shell is asked to open; after the export it should hold only the target
        // folder, in native separators.
        testing::FakeShell shell;
        TFrmMain *w = f.main.get();
        // The application folder holds the viewer bundle as the build stages it.
        QVERIFY(QFile::link(QStringLiteral(TARNIX_VIEWER_BUNDLE), f.folder.file(QStringLiteral("viewer"))));
        QVERIFY(!w->mxbCreateExamCD->isHidden());
        // Four examinations, 20240315-000001 to 20240315-000004, each get a 1.jpg in the picture
        // folder the database gives them. Each picture holds its own number as text, so none is
        // empty.
        for (int i = 1; i <= 4; ++i) {
            const QString jcbh = QStringLiteral("20240315-00000%1").arg(i);
            QVERIFY(w->records->InsertNewExam(jcbh));
            const QString pic = f.dm->ADOConMain
                                    .scalar(QStringLiteral("select picdir from PatientInfo where jcbh = ?"), {jcbh})
                                    .toString();
            QFile image(QDir(pic).filePath(QStringLiteral("1.jpg")));
            QVERIFY(image.open(QIODevice::WriteOnly));
            image.write(jcbh.toLatin1());
        }
        // The wizard writes the folder here, and both list exports write here too.
        QTemporaryDir target;

        // These are filled inside the timer callback while the selection screen runs modally, and
        // are checked only after the click at 104 returns.
        QString caption;
        bool maximised = false, periodButtons = true, reportPage = true;
        QString exportCaption, exportAllCaption;
        int noticesBeforeSearch = 0;
        std::set<qint64> chosen;
        QString opened;
        QStringList proposed;
        QList<int> rowAtDialog, rowAfterList;
        testing::CdWizardWalk seen;
        // The zero-delay timer fires once the modal screen runs its own event loop. The click at
        // 104 blocks until that screen closes, so this callback must carry the whole session and
        // end it by opening an examination.
        QTimer::singleShot(0, [&] {
            auto *screen = qobject_cast<TFrmQryPatientInfo *>(QApplication::activeModalWidget());
            if (!screen)
                return;
            caption = screen->windowTitle();
            maximised = screen->windowState() & Qt::WindowMaximized;
            periodButtons = screen->sbToday != nullptr;
            reportPage = screen->pgcInfo != nullptr;
            auto *exportSelected = screen->findChild<QPushButton *>(QStringLiteral("sbExport"));
            auto *exportAll = screen->findChild<QPushButton *>(QStringLiteral("sbExportAll"));
            if (!exportSelected || !exportAll)
                return;
            exportCaption = exportSelected->text();
            exportAllCaption = exportAll->text();
            // Nothing searched yet: a notice, no wizard.
            exportSelected->click();
            exportAll->click();
            // Both clicks come before any search, so they should add two notices; the check at 113
            // expects the first to be an Info notice.
            noticesBeforeSearch = int(f.services.messages.shown.size());

            // The search fills the grid. Rows 0, 1 and 3 are then marked and their sID values
            // kept, so three of the four examinations should reach the folder.
            screen->sbSearchClick();
            for (int row : {0, 1, 3}) {
                screen->DBG1->selectionModel()->select(screen->result()->index(row, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
                chosen.insert(screen->result()->sID(row));
            }
            // Queued before the click, so it finds the wizard once the wizard runs modally, then
            // walks it to the target folder.
            QTimer::singleShot(0, [&] {
                if (auto *wizard = qobject_cast<TFrmPatientInfoCDWiz1 *>(QApplication::activeModalWidget()))
                    testing::WalkCdWizard(*wizard, target.path(), seen);
            });
            exportSelected->click();
            // The list export here proposes the name chosen last and the grid follows the rows:
            // first row while the dialog asks, last row current afterwards.
            screen->askSaveFileName = [&](const QString &, const QString &, const QString &name) {
                proposed << name;
                rowAtDialog << screen->currentRow();
                return QDir(target.path()).filePath(QStringLiteral("患者清单"));
            };
            // One Yes is queued: the first list export creates the file, and the second finds it
            // and must confirm overwriting.
            f.services.messages.answers.enqueue(ui::Yes); // the second export overwrites
            for (int i = 0; i < 2; ++i) {
                // Row 1 is made current before each export, yet the checks expect the dialog to
                // see row 0 and row 3 to be current afterwards.
                screen->DBG1->setCurrentIndex(screen->result()->index(1, 0));
                screen->sbExportList->click();
                rowAfterList << screen->currentRow();
            }
            // Back on the screen, with its result: open the third row's examination.
            screen->DBG1->setCurrentIndex(screen->result()->index(2, 0));
            // Read before the click, so it can be compared with the main window's current
            // examination once the screen closes.
            opened = screen->currentExamNumber();
            screen->sbOpenPatient->click();
        });
        w->mxbCreateExamCD->click();

        QCOMPARE(caption, QStringLiteral("创建患者资料光盘（PaitentInfoCD Wizard）"));
        QVERIFY(maximised);
        QVERIFY(!periodButtons);
        QVERIFY(!reportPage);
        QCOMPARE(exportCaption, QStringLiteral("导出所选(&T)"));
        QCOMPARE(exportAllCaption, QStringLiteral("导出全部(&R)"));
        QCOMPARE(noticesBeforeSearch, 2);
        QCOMPARE(f.services.messages.shown.at(0).kind, ui::MessageKind::Info);

        // The folder: launcher, viewer, the three examinations' files and only their rows.
        const QDir cd(target.path());
        QVERIFY(QFileInfo(cd.filePath(QStringLiteral("Veltrim.sh"))).isExecutable());
        QVERIFY(QFileInfo(cd.filePath(QStringLiteral("viewer/Veltrim"))).isExecutable());
        QCOMPARE(QDir(cd.filePath(QStringLiteral("ExamResult")))
                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                     .size(),
                 4); // three examinations and the marker pictures
        // The copied database is opened read-only with the same password bytes. Its PatientInfo
        // sIDs must equal the marked set exactly, and each copied jcbh folder must hold its 1.jpg.
        sql::Database copy;
        copy.open(cd.filePath(QStringLiteral("ExamResult/DATA.qvd")), DBPasswordBytes(),
                  sql::Database::Mode::ReadOnly);
        const sql::ResultSet rows = copy.select(QStringLiteral("select sID, jcbh from PatientInfo"));
        std::set<qint64> copied;
        for (int i = 0; i < rows.size(); ++i) {
            copied.insert(rows.value(i, QStringLiteral("sID")).toLongLong());
            const QString jcbh = rows.value(i, QStringLiteral("jcbh")).toString();
            QVERIFY2(QFileInfo::exists(cd.filePath(QStringLiteral("ExamResult/") + jcbh + QStringLiteral("/1.jpg"))),
                     qPrintable(jcbh));
        }
        QCOMPARE(copied, chosen);
        QCOMPARE(shell.opened, QStringList{QDir::toNativeSeparators(target.path())});

        const QString listFile = QDir(target.path()).filePath(QStringLiteral("患者清单.xls"));
        // Worked case: the first export proposes an empty name, and the callback returns
        // target/患者清单. The second export then proposes that path with .xls added.
        QCOMPARE(proposed, (QStringList{QString(), listFile}));
        QCOMPARE(rowAtDialog, (QList<int>{0, 0}));
        QCOMPARE(rowAfterList, (QList<int>{3, 3}));
        QVERIFY(QFileInfo(listFile).size() > 0);

        QVERIFY(!opened.isEmpty());
        // Opening from the screen must make that examination current on the main window.
        QCOMPARE(w->FCurrentExamNo, opened);
    }
};

// QTEST_MAIN creates the QApplication that the modal screens and activeModalWidget depend on.
QTEST_MAIN(TestExportMainWindow)
#include "tst_export_main_window.moc"
