/*
 * Checks that opening the image editor from the main window's command bar shows every
 * pseudo-colour preset stored in the database, in table order. The test adds two presets and reads
 * back all stored names. It then registers an exam, writes a JPEG into its picture folder, loads
 * that exam into the strip and selects the first thumbnail. Finally it clicks the image-processing
 * button, and nested modal hooks capture the setup dialog's list.
 */
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgProc.h"
#include "common/imaging/UImgWCSetup.h"
#include "platform/sql/Database.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "tests/workstation/imaging/StripFixtures.h"
#include "workstation/imaging/ThumbStrip.h"
#include "workstation/records/ExamRecordController.h"

#include <QListWidget>
#include <QTest>
#include <QToolButton>

// The image editor as the operator opens it from the main window.
class TestImgEditMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // "图像处理" on the command bar opens the editor whose pseudo-colour dialog lists every preset
    // of the database, in the table's order.
    void presetsReachTheEditorFromTheBar()
    {
        testing::MainWindowFixture f;
        sql::Database &db = f.dm->ADOConMain;
        // Adding two rows means at least two presets exist even when the table starts empty.
        db.execute(QStringLiteral("INSERT INTO ColorSet (SetName, Red, Green, Blue) VALUES "
                                  "('暖色', '40', '0', '-20'), ('冷色', '-30', '0', '50')"));
        QStringList stored;
        // Reading in rowid order matches the table order the dialog is expected to follow;
        // trimming drops any padding stored with the names.
        for (const auto &row : db.select(QStringLiteral("SELECT SetName FROM ColorSet ORDER BY rowid")).rows)
            stored << row.value(0).toString().trimmed();
        QVERIFY(stored.size() >= 2);

        f.main->show();
        f.main->recordCommands->registerExam();
        const QString picDir = f.main->CurrentPicDir();
        QVERIFY(testing::writeJpeg(picDir + QStringLiteral("/p1.jpg"), QSize(160, 120)));
        ThumbStrip *strip = f.main->imgEMV1;
        strip->loadExamination(f.main->FCurrentExamNo, picDir);
        // Selecting the first thumbnail gives the editor an image to open.
        strip->strip()->click(0);

        bool editorSeen = false;
        QStringList listed;
        // If the first modal is not the editor, the hook returns early and editorSeen stays false.
        // The inner hook is armed before the setup button is clicked, so it catches that nested
        // dialog.
        testing::OnNextModal([&](QDialog *dialog) {
            auto *editor = qobject_cast<TFrmImgProc *>(dialog);
            if (!editor)
                return;
            editorSeen = true;
            testing::OnNextModal([&](QDialog *inner) {
                if (auto *wc = qobject_cast<TFrmImgWCSetup *>(inner)) {
                    auto *list = wc->findChild<QListWidget *>(QStringLiteral("lbYZWC"));
                    for (int i = 0; i < list->count(); ++i)
                        listed << list->item(i)->text();
                }
            });
            editor->sbWCSetup->click();
        });
        f.main->mxbImgProc->click();
        QVERIFY(editorSeen);
        // The comparison covers both order and count, so rows already in the table must be listed
        // too.
        QCOMPARE(listed, stored);
    }
};

QTEST_MAIN(TestImgEditMainWindow)
#include "tst_imgedit_main_window.moc"
