/*
 * Tests the template editor dialog TFrmRepModEdit and the report designer it opens. The dialog
 * tests set a mode and a radio index, then read which edit buttons are enabled, or click them and
 * inspect the messages recorded by ScopedServices and a FakeShellService. The designer tests drive
 * DesignerWindow, DesignerDocument and DesignerCanvas with synthetic mouse events, property
 * widgets, actions and direct calls. They check grid snapping, undo and redo, alignment and band
 * rules, and file permissions. Templates make round trips through TemplateFile and prepareReport,
 * and pageModel flattens a prepared report into lines so two preparations compare as string lists.
 */
#include "platform/report/DesignerWindow.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/TemplateFile.h"
#include "platform/system/ShellService.h"
#include "platform/ui/RadioGroup.h"
#include "tests/support/FakeShellService.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalHelper.h"
#include "common/templates/PrintFields.h"
#include "workstation/reports/URepModEdit.h"

#include <QDoubleSpinBox>
#include <QScopeGuard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace report;

namespace {


// Passed to setMode and expected back as the radio group's title. The round trip also uses it to
// recognise the dialog that the main window opens.
const QString A4Caption = QStringLiteral("请选择需编辑的A4打印模板(&M)");

// What a page shows, item by item, for comparing two preparations.
QStringList pageModel(const PreparedReport &r)
{
    // One line per item: page, kind, object name, rect to two decimals, text, font family, point
    // size and bold as 0 or 1. Two lists are equal only when every page holds the same items in
    // the same order.
    QStringList lines;
    for (int p = 0; p < r.pageCount(); ++p)
        for (const PreparedItem &i : r.pages.at(p).items)
            lines << QStringLiteral("%1|%2|%3|%4,%5,%6,%7|%8|%9 %10 %11")
                         .arg(p)
                         .arg(int(i.kind))
                         .arg(i.objectName)
                         .arg(i.rect.x(), 0, 'f', 2)
                         .arg(i.rect.y(), 0, 'f', 2)
                         .arg(i.rect.width(), 0, 'f', 2)
                         .arg(i.rect.height(), 0, 'f', 2)
                         .arg(i.text, i.font.family)
                         .arg(i.font.pointSize)
                         .arg(int(i.font.bold));
    return lines;
}

// The text "x" is the starting text that typingIsOneUndoStep and bandsKeepTheirObjects compare
// against.
ReportObject textObject(const QRectF &rect)
{
    ReportObject o;
    o.rect = rect;
    o.text = QStringLiteral("x");
    return o;
}

} // namespace

// The template editor dialog and the designer it opens.
class TestPrintingDesigner : public QObject
{
    Q_OBJECT

private slots:
    // Mode 0 is A4, 1 is B5 and 2 is Word, and the index is the number of images. Each character
    // of the enabled string stands for sbEdit, sbEditFlagMod, sbEditTipMod and sbEditTipFlagMod in
    // that order.
    void buttonsFollowTheChosenItem_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("enabled"); // the four edit buttons, 1 enabled
        // With no choice made, all four edit buttons are off.
        QTest::newRow("A4, nothing chosen") << 0 << -1 << "0000";
        // On A4 and B5, counts of 0 or above 5 leave only the plain and named buttons on, since
        // annotated templates exist for 1 to 5 images only.
        QTest::newRow("A4, no image") << 0 << 0 << "1010";
        QTest::newRow("A4, 1 image") << 0 << 1 << "1111";
        QTest::newRow("A4, 5 images") << 0 << 5 << "1111";
        QTest::newRow("A4, 6 images") << 0 << 6 << "1010";
        QTest::newRow("B5, 16 images") << 1 << 16 << "1010";
        QTest::newRow("B5, 3 images") << 1 << 3 << "1111";
        // Word mode enables only sbEdit, whatever the count.
        QTest::newRow("Word, no image") << 2 << 0 << "1000";
        QTest::newRow("Word, 3 images") << 2 << 3 << "1000";
    }

    void buttonsFollowTheChosenItem()
    {
        QFETCH(int, mode);
        QFETCH(int, index);
        QFETCH(QString, enabled);
        testing::TestAppFolder folder;
        TFrmRepModEdit dialog({folder.path(), {}});
        dialog.setMode(mode, A4Caption);
        QCOMPARE(dialog.rgModName->title(), A4Caption);
        // Seventeen choices, from no image up to 16 images.
        QCOMPARE(dialog.rgModName->count(), 17);
        QCOMPARE(dialog.rgModName->button(0)->text(), QStringLiteral("无图模板"));
        QCOMPARE(dialog.rgModName->button(16)->text(), QStringLiteral("16图模板"));
        dialog.rgModName->setItemIndex(index);
        QString state;
        // Builds the enabled string in the same button order as the data rows.
        for (QPushButton *b : {dialog.sbEdit, dialog.sbEditFlagMod, dialog.sbEditTipMod, dialog.sbEditTipFlagMod})
            state += b->isEnabled() ? u'1' : u'0';
        QCOMPARE(state, enabled);
        QVERIFY(dialog.sbExit->isEnabled());
    }

    // Each button loads its own file; a file that is no template says which one failed.
    void buttonsOpenTheirFiles_data()
    {
        // The file name is a button-specific prefix plus the index: A4- or 16K- for plain, F for
        // annotated, N for named, NF for both. For example, B5 with button 3 and index 3 gives
        // NF16K-3.frf.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("failure");
        QTest::newRow("A4 plain") << 0 << 0 << 0 << "A4-0.frf" << "调入/编辑A4打印模板失败！";
        QTest::newRow("A4 annotated") << 0 << 1 << 5 << "FA4-5.frf" << "调入/编辑A4标注打印模板失败！";
        QTest::newRow("A4 named") << 0 << 2 << 16 << "NA4-16.frf" << "调入/编辑A4命名打印模板失败！";
        QTest::newRow("A4 named annotated") << 0 << 3 << 1 << "NFA4-1.frf" << "调入/编辑A4命名、标注打印模板失败！";
        QTest::newRow("B5 plain") << 1 << 0 << 7 << "16K-7.frf" << "调入/编辑B5打印模板失败！";
        QTest::newRow("B5 annotated") << 1 << 1 << 2 << "F16K-2.frf" << "调入/编辑B5标注打印模板失败！";
        QTest::newRow("B5 named") << 1 << 2 << 0 << "N16K-0.frf" << "调入/编辑B5命名打印模板失败！";
        QTest::newRow("B5 named annotated") << 1 << 3 << 3 << "NF16K-3.frf" << "调入/编辑B5命名、标注打印模板失败！";
    }

    void buttonsOpenTheirFiles()
    {
        QFETCH(int, mode);
        QFETCH(int, button);
        QFETCH(int, index);
        QFETCH(QString, file);
        QFETCH(QString, failure);
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        TFrmRepModEdit dialog({folder.path(), {}});
        dialog.setMode(mode, A4Caption);
        dialog.rgModName->setItemIndex(index);
        // Indexed by the data's button column, in the same order as the enabled string above.
        QPushButton *buttons[] = {dialog.sbEdit, dialog.sbEditFlagMod, dialog.sbEditTipMod, dialog.sbEditTipFlagMod};

        // Missing: offered from the standard layout; No leaves everything as it was.
        buttons[button]->click();
        // The question names the missing file's RepMod path. The file still does not exist
        // afterwards.
        QCOMPARE(services.messages.shown.size(), 1);
        QCOMPARE(services.messages.shown.last().kind, ui::MessageKind::Question);
        QVERIFY2(services.messages.shown.last().text.contains(QStringLiteral("/RepMod/") + file),
                 qPrintable(services.messages.shown.last().text));
        QVERIFY(!QFile::exists(folder.file(QStringLiteral("RepMod/") + file)));

        QDir().mkpath(folder.file(QStringLiteral("RepMod")));
        // A file with the right name but content that is not a template makes the second click end
        // in an Info message naming the failed template kind.
        QFile damaged(folder.file(QStringLiteral("RepMod/") + file));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a template");
        damaged.close();
        buttons[button]->click();
        QCOMPARE(services.messages.shown.last().kind, ui::MessageKind::Info);
        QVERIFY2(services.messages.shown.last().text.startsWith(failure), qPrintable(services.messages.shown.last().text));
    }

    void wordTemplatesGoToTheDesktop()
    {
        testing::TestAppFolder folder;
        testing::ScopedServices services;
        testing::FakeShellService shell;
        // The fake shell records each path it is asked to open instead of opening it.
        Services().shell = &shell;
        TFrmRepModEdit dialog({folder.path(), {}});
        dialog.setMode(RepModWord, QStringLiteral("请选择需编辑的Word打印模板(&M)"));
        // Index 12 in Word mode maps to RepMod/Word-12.docx.
        dialog.rgModName->setItemIndex(12);
        dialog.sbEdit->click();
        // While the document is missing, the message gives its full path and nothing reaches the
        // shell.
        QCOMPARE(services.messages.shown.last().text,
                 QStringLiteral("无法找到您需编辑的Word模板：\r\r") + folder.file(QStringLiteral("RepMod/Word-12.docx")));
        QVERIFY(shell.opened.isEmpty());

        QDir().mkpath(folder.file(QStringLiteral("RepMod")));
        QFile doc(folder.file(QStringLiteral("RepMod/Word-12.docx")));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.close();
        // The count of messages is kept so the successful open can be shown to add none.
        const int before = int(services.messages.shown.size());
        dialog.sbEdit->click();
        QCOMPARE(shell.opened, QStringList{folder.file(QStringLiteral("RepMod/Word-12.docx"))});
        QCOMPARE(services.messages.shown.size(), before);
        // With the fake shell refusing, the same click ends in the Word failure message.
        shell.accept = false;
        dialog.sbEdit->click();
        QCOMPARE(services.messages.shown.last().text, QStringLiteral("调入/编辑Word打印模板失败！"));
    }

    // From the main window: a shipped A4 template opens in the designer, a text is dragged to a
    // new place (landing on the grid) and its font changed, the template is saved under a new
    // name, and that file prepares exactly the page the designer had.
    void designedTemplateRoundTrip()
    {
        testing::MainWindowFixture f;
        // Stages the shipped files so that RepMod/A4-2.frf exists for the designer to load.
        QVERIFY(f.folder.stageInstallFiles());
        const QString saved = f.folder.file(QStringLiteral("RepMod/我的 A4 模板-2.frf"));
        ReportTemplate designed;
        bool designerSeen = false;
        // The outer handler takes the editor dialog opened by mxbA4ModEdit. The inner one is
        // registered before sbEdit is clicked, so it catches the designer window that click opens.
        testing::OnNextModal([&](QDialog *d) {
            auto *dialog = qobject_cast<TFrmRepModEdit *>(d);
            QVERIFY(dialog);
            QCOMPARE(dialog->rgModName->title(), A4Caption);
            dialog->rgModName->setItemIndex(2);
            testing::OnNextModal([&](QDialog *w) {
                auto *designer = qobject_cast<DesignerWindow *>(w);
                QVERIFY(designer);
                designerSeen = true;
                DesignerDocument *doc = designer->document();
                DesignerCanvas *canvas = designer->canvas();
                QCOMPARE(doc->path(), f.folder.file(QStringLiteral("RepMod/A4-2.frf")));
                // Finds the band and position of the object named mmHospital, which must be in the
                // shipped A4-2 template.
                int band = -1, index = -1;
                for (int b = 0; b < doc->tpl().bands.size(); ++b)
                    for (int i = 0; i < doc->tpl().bands.at(b).objects.size(); ++i)
                        if (doc->tpl().bands.at(b).objects.at(i).name == QStringLiteral("mmHospital"))
                            band = b, index = i;
                QVERIFY(band >= 0);
                const QRectF before = doc->object({band, index})->rect;
                // Press inside the object, move 10.4 mm right and 3.1 mm down.
                const double s = canvas->pixelsPerMm();
                const QPoint from = canvas->toCanvas(band, before.center()).toPoint();
                const QPoint to = from + QPoint(qRound(10.4 * s), qRound(3.1 * s));
                QTest::mousePress(canvas, Qt::LeftButton, {}, from);
                // The move is sent as a QMouseEvent with the left button in its buttons, so the
                // canvas treats it as a drag between press and release.
                QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(canvas, &move);
                QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
                const QRectF after = doc->object({band, index})->rect;
                QCOMPARE(after.size(), before.size());
                // Positions snap to a 2.5 mm grid, so the offset from the intended 10.4 and 3.1 mm
                // is at most half a grid step, 1.25 mm.
                QCOMPARE(std::fmod(after.left(), 2.5), 0.0);
                QCOMPARE(std::fmod(after.top(), 2.5), 0.0);
                QVERIFY(std::abs(after.left() - before.left() - 10.4) <= 1.25);
                QVERIFY(std::abs(after.top() - before.top() - 3.1) <= 1.25);
                // The property sheet changes the font of the selected object.
                QCOMPARE(doc->selection(), (QList<ObjectRef>{{band, index}}));
                // Setting the edFontSize spin box changes the selected object's font at once.
                auto *size = designer->findChild<QDoubleSpinBox *>(QStringLiteral("edFontSize"));
                size->setValue(24);
                QCOMPARE(doc->object({band, index})->font.pointSize, 24.0);
                // Both steps undo and redo.
                const ReportTemplate edited = doc->tpl();
                doc->undo();
                doc->undo();
                QCOMPARE(doc->object({band, index})->rect, before);
                doc->redo();
                doc->redo();
                QVERIFY(doc->tpl() == edited);

                // The preview goes to the reportPreview service, which records exactly one report.
                designer->action(QStringLiteral("actPreview"))->trigger();
                QCOMPARE(f.services.reportPreview.shown.size(), 1);

                // Saved under a new name with spaces and Chinese characters (the name the file
                // dialog of "save as" would give).
                QVERIFY(doc->isModified());
                // Setting a new path before actSave stands in for the file dialog of save as, so
                // the shipped file is not written.
                doc->setPath(saved);
                designer->action(QStringLiteral("actSave"))->trigger();
                QVERIFY(!doc->isModified());
                designed = doc->tpl();
            });
            dialog->sbEdit->click();
        });
        QTest::mouseClick(f.main->mxbA4ModEdit, Qt::LeftButton);
        QVERIFY(designerSeen);
        // The shipped template is as it was.
        QVERIFY(TemplateFile::load(f.folder.file(QStringLiteral("RepMod/A4-2.frf"))) != designed);

        const ReportTemplate reopened = TemplateFile::load(saved);
        QVERIFY(reopened == designed);
        PrepareOptions options;
        // A fixed print time keeps both preparations identical.
        options.printTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        const QStringList model = pageModel(prepareReport(designed, SamplePrintRow(), options));
        QCOMPARE(pageModel(prepareReport(reopened, SamplePrintRow(), options)), model);
        // With SamplePrintRow, mmHospital prints 医院名称, in point size 24 with the bold flag 1.
        QVERIFY(model.filter(QStringLiteral("|mmHospital|")).constFirst().contains(QStringLiteral("|医院名称|")));
        QVERIFY(model.filter(QStringLiteral("|mmHospital|")).constFirst().endsWith(QStringLiteral(" 24 1")));
    }

    // A template the designer writes is readable by every account, as the shipped ones are,
    // although the program keeps its own data to its user: new, saved over a shipped one, and
    // saved over one that an earlier version left to its owner alone.
    void designedTemplatesReadableByAll_data()
    {
        QTest::addColumn<QString>("name");
        // Modes are octal. A4-2.frf stands for a shipped file at 0644, and 0600 for an owner-only
        // file.
        QTest::addColumn<int>("before"); // the file's mode before the save; 0: no file
        QTest::newRow("new template") << QStringLiteral("我的模板.frf") << 0;
        QTest::newRow("over a shipped template") << QStringLiteral("A4-2.frf") << 0644;
        QTest::newRow("over an owner-only template") << QStringLiteral("旧模板.frf") << 0600;
    }
    void designedTemplatesReadableByAll()
    {
        QFETCH(QString, name);
        QFETCH(int, before);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Only for a nonzero mode is a template written first and its permissions set.
        if (before) {
            TemplateFile::save(ReportTemplate(), path);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
        }
        // Under a umask of 077 a newly created file would be 0600. The guard puts the previous
        // umask back when the test leaves.
        const mode_t mask = ::umask(077); // as the workstation runs
        const auto restore = qScopeGuard([mask] { ::umask(mask); });
        DesignerHooks hooks;
        hooks.folder = dir.path();
        // Returning a fixed path lets actSaveAs complete without a file dialog.
        hooks.chooseSaveFile = [&](const QString &) { return path; };
        DesignerWindow designer(hooks);
        designer.show();
        designer.action(QStringLiteral("actNew"))->trigger();
        designer.action(QStringLiteral("actSaveAs"))->trigger();
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // In all three cases the permission bits after the save read 644 in octal.
        QCOMPARE(QString::number(st.st_mode & 0777, 8), QStringLiteral("644"));
    }

    void previewUsesTheLastPrintRow()
    {
        testing::ScopedServices services;
        sql::ResultSet row;
        row.columns = {QStringLiteral("hospital")};
        row.rows = {{QStringLiteral("示例市人民医院")}};
        ReportTemplate tpl = DesignerWindow::blankTemplate();
        // The text object is bound to the row field hospital and named mmHospital so it can be
        // found in the prepared page.
        ReportObject o = DesignerCanvas::newObject(ObjectKind::Text, {0, 0}, QStringLiteral("hospital"));
        o.name = QStringLiteral("mmHospital");
        tpl.bands[0].objects << o;
        for (const bool printed : {false, true}) {
            // The third argument supplies the last printed row. When it returns an empty
            // ResultSet, the preview falls back to the field's sample text 医院名称.
            const DesignerHooks hooks = WorkstationDesignerHooks(nullptr, {}, [&] {
                return printed ? row : sql::ResultSet();
            });
            hooks.preview(tpl, QStringLiteral("t"));
            const PreparedReport &shown = services.reportPreview.shown.last().report;
            QCOMPARE(shown.pages.at(0).itemsOf(QStringLiteral("mmHospital")).at(0)->text,
                     printed ? QStringLiteral("示例市人民医院") : QStringLiteral("医院名称"));
        }
    }

    void fieldListHoldsThePrintRow()
    {
        const QList<DesignerField> &fields = PrintRowFields();
        // The field list holds 109 entries, and each sample is checked by name for its
        // description.
        QCOMPARE(fields.size(), 109);
        const QList<std::pair<QString, QString>> samples = {
            {QStringLiteral("jcbh"), QStringLiteral("检查编号")},
            {QStringLiteral("cssjTxt"), QStringLiteral("检查所见（文本格式）")},
            {QStringLiteral("ChuZhen"), QStringLiteral("初/复诊")},
            {QStringLiteral("photo20"), QStringLiteral("图片20")},
            {QStringLiteral("Tip1"), QStringLiteral("图片说明1")}};
        for (const auto &[name, description] : samples) {
            // The structured binding name is captured through the init-capture wanted, since a
            // lambda cannot capture it directly in C++17.
            auto it = std::find_if(fields.begin(), fields.end(),
                                   [&wanted = name](const DesignerField &f) { return f.name == wanted; });
            QVERIFY2(it != fields.end(), qPrintable(name));
            QCOMPARE(it->description, description);
        }
    }

    void alignment_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QRectF>("second");
        // The first object is (10, 5, 20 × 6); the second starts at (40, 12, 10 × 4).
        QTest::newRow("left") << int(Alignment::Left) << QRectF(10, 12, 10, 4);
        // Right edges meet: 10 + 20 − 10 gives x 20. For bottom, 5 + 6 − 4 gives y 7.
        QTest::newRow("right") << int(Alignment::Right) << QRectF(20, 12, 10, 4);
        QTest::newRow("top") << int(Alignment::Top) << QRectF(40, 5, 10, 4);
        QTest::newRow("bottom") << int(Alignment::Bottom) << QRectF(40, 7, 10, 4);
        // Centre lines meet at x 20 (10 + 20/2), so the 10-wide object starts at 15.
        QTest::newRow("centre lines") << int(Alignment::HCenter) << QRectF(15, 12, 10, 4);
        QTest::newRow("same width") << int(Alignment::SameWidth) << QRectF(40, 12, 20, 4);
        QTest::newRow("same height") << int(Alignment::SameHeight) << QRectF(40, 12, 10, 6);
    }

    void alignment()
    {
        QFETCH(int, how);
        QFETCH(QRectF, second);
        DesignerDocument doc;
        doc.reset(DesignerWindow::blankTemplate());
        const ObjectRef a = doc.addObject(1, textObject({10, 5, 20, 6}));
        const ObjectRef b = doc.addObject(1, textObject({40, 12, 10, 4}));
        doc.select({a, b});
        doc.alignSelection(Alignment(how));
        QCOMPARE(doc.object(b)->rect, second);
        // The first selected object is the reference and does not move.
        QCOMPARE(doc.object(a)->rect, QRectF(10, 5, 20, 6));
        // A single undo reverses the whole alignment.
        doc.undo();
        QCOMPARE(doc.object(b)->rect, QRectF(40, 12, 10, 4));
    }

    // An object drawn from the palette and then resized by its corner lands on the grid; the
    // band's bottom edge drags its height.
    void mouseDrawsAndResizes()
    {
        DesignerWindow window({});
        window.resize(1016, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DesignerDocument *doc = window.document();
        DesignerCanvas *canvas = window.canvas();
        // Band 1, where all drawing in this test happens.
        const int master = 1;
        auto drag = [canvas](QPointF from, QPointF to) {
            QTest::mousePress(canvas, Qt::LeftButton, {}, from.toPoint());
            QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &move);
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, to.toPoint());
        };
        window.action(QStringLiteral("toolRectangle"))->trigger();
        // The corners 10.3,20.2 and 49.6,35.1 snap to 10,20 and 50,35, giving a 40×15 rectangle.
        // The tool then returns to select.
        drag(canvas->toCanvas(master, {10.3, 20.2}), canvas->toCanvas(master, {49.6, 35.1}));
        QCOMPARE(doc->tpl().bands.at(master).objects.size(), 1);
        const ReportObject drawn = doc->tpl().bands.at(master).objects.at(0);
        QCOMPARE(drawn.kind, ObjectKind::Rectangle);
        QCOMPARE(drawn.rect, QRectF(10, 20, 40, 15));
        QVERIFY(window.action(QStringLiteral("toolSelect"))->isChecked());

        // The bottom-right handle of the selected object.
        drag(canvas->toCanvas(master, {50, 35}), canvas->toCanvas(master, {61.1, 44.9}));
        QCOMPARE(doc->object({master, 0})->rect, QRectF(10, 20, 50, 25));

        const double height = doc->tpl().bands.at(master).height;
        // Dragging the band's bottom edge 20.1 mm down snaps to a 20 mm growth.
        drag(canvas->toCanvas(master, {150, height}), canvas->toCanvas(master, {150, height + 20.1}));
        QCOMPARE(doc->tpl().bands.at(master).height, height + 20);
        // The undos reverse the band height and then the resize, leaving the drawn 40×15
        // rectangle.
        doc->undo();
        doc->undo();
        QCOMPARE(doc->object({master, 0})->rect, QRectF(10, 20, 40, 15));
    }

    // What is typed is in the template at once (a save right after it keeps it), and the
    // keystrokes of one field undo together.
    void typingIsOneUndoStep()
    {
        QTemporaryDir dir;
        DesignerHooks hooks;
        // The save path is given without an extension, and the template lands in t.frf.
        hooks.chooseSaveFile = [&](const QString &) { return dir.filePath(QStringLiteral("t")); };
        DesignerWindow window(hooks);
        ReportTemplate tpl = DesignerWindow::blankTemplate();
        tpl.bands[0].objects << textObject({0, 0, 40, 6});
        // The template is set with no path, so actSave asks chooseSaveFile for one.
        window.setTemplate(tpl, {});
        window.document()->select({{0, 0}});
        auto *text = window.findChild<QPlainTextEdit *>(QStringLiteral("edText"));
        // The cursor goes to the end so the keys append to the existing x.
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, QStringLiteral("yz"));
        window.action(QStringLiteral("actSave"))->trigger();
        QCOMPARE(TemplateFile::load(dir.filePath(QStringLiteral("t.frf"))).bands.at(0).objects.at(0).text,
                 QStringLiteral("xyz"));
        window.document()->undo();
        QCOMPARE(window.document()->object({0, 0})->text, QStringLiteral("x"));
        // Both keystrokes undo as one step, and setTemplate leaves nothing earlier to undo.
        QVERIFY(!window.document()->canUndo());
    }

    void bandsKeepTheirObjects()
    {
        DesignerDocument doc;
        doc.reset(DesignerWindow::blankTemplate());
        // The object at y 30 with height 6 makes the band grow to 36.
        const ObjectRef r = doc.addObject(0, textObject({0, 30, 20, 6}));
        // The band grew to hold the object, and cannot be made shorter than it.
        QCOMPARE(doc.tpl().bands.at(0).height, 36.0);
        // A height of 10 would cut the object off, so the band stays at 36.
        doc.setBandHeight(0, 10);
        QCOMPARE(doc.tpl().bands.at(0).height, 36.0);
        // Moving past the band's top edge stops at it.
        doc.select({r});
        // Both coordinates are clamped: x stops at 0 and y stops at the band's top.
        doc.moveSelection({-5, -50});
        QCOMPARE(doc.object(r)->rect.topLeft(), QPointF(0, 0));
        // A band added is placed in print order.
        doc.addBand(BandKind::PageHeader, 15);
        QCOMPARE(doc.tpl().bands.at(1).kind, BandKind::PageHeader);
        QCOMPARE(doc.object({0, 0})->text, QStringLiteral("x"));
    }
};

QTEST_MAIN(TestPrintingDesigner)
#include "tst_printing_designer.moc"
