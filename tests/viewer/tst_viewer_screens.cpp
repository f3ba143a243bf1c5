// The viewer's detail, search and position-mark screens on a CD folder: what they show, and that
// none of them changes the database copy.

#include "common/SearchResultModel.h"
#include "common/UPatientInfo.h"
#include "common/UQryPatientInfo.h"
#include "common/imaging/MarkerPictureView.h"
#include "common/imaging/ThumbStripModel.h"
#include "common/imaging/UImgPosFlag.h"
#include "platform/ui/ColorGrid.h"
#include "tests/support/FakeShellService.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/ViewerStrip.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace testing;

namespace {

// Collects the text of every message the fixture recorded as shown, in the order shown, so a test
// can compare the whole list at once; an empty list means no message appeared.
QStringList messageTexts(ViewerFixture &f)
{
    QStringList texts;
    for (const auto &m : f.messages().shown)
        texts << m.text;
    return texts;
}

// The examination the viewer opens first (the newest up to today) with the detail columns the
// fixture leaves empty.
const QString Shown = QStringLiteral("20240315-000001");

// The viewer on an examination with one image, selected, with a stored mark or without.
TFrmMain &startOnOneImage(ViewerFixture &f, bool marked)
{
    // One examination numbered Shown with the single image b1.jpg; when marked is true the
    // stored-mark list is the image list itself, so that one image carries a mark.
    CdExam exam;
    exam.jcbh = Shown;
    exam.jcsj = QStringLiteral("2024-03-15");
    exam.images = {QStringLiteral("b1.jpg")};
    if (marked)
        exam.marked = exam.images;
    f.cd.addExam(exam);
    TFrmMain &w = f.start();
    // Selects the strip's only image before returning, so the mark screen that the tests open has
    // an image to work on.
    w.imgEMV1->strip()->click(0);
    return w;
}

// Values stored on Shown's row: LastYueJing is a null value so the dialog must show no date for
// it, and OS carries text after the number so eyesight must stay plain text.
QVariantMap detailColumns()
{
    return {
        {QStringLiteral("zyh"), QStringLiteral("Z-778")},
        {QStringLiteral("jcs"), QStringLiteral("二号检查室")},
        {QStringLiteral("gzdw"), QStringLiteral("第三纺织厂")},
        {QStringLiteral("OD"), QStringLiteral("1.0")},
        {QStringLiteral("OS"), QStringLiteral("0.8 矫正后")},
        {QStringLiteral("BirthDay"), QStringLiteral("1982-05-06")},
        {QStringLiteral("LastYueJing"), QVariant()},
        {QStringLiteral("jcys"), QStringLiteral("李医生，王医生")},
        {QStringLiteral("YunCi"), 2},
        {QStringLiteral("ChuZhen"), QStringLiteral("复诊")},
    };
}

} // namespace

class TestViewerScreens : public QObject
{
    Q_OBJECT
    // What the detail dialog shows and that it takes no input; then leaves it as told.
    static void checkDetailDialog(TFrmPatientInfo &d, const QString &leave);
private slots:
    void detailDialogOnlyShows_data();
    void detailDialogOnlyShows();
    void searchScreenIsTheViewers();
    void searchFindsAndOpensFromTheCd();
    void searchPreviewAndExportUseTheCdFolder_data();
    void searchPreviewAndExportUseTheCdFolder();
    void markScreenWithoutStoredMarkKeepsNothing();
    void markScreenOverAStoredMarkTakesNoClicks();
};

// Each row must end with the dialog rejected, whichever way the operator leaves it.
void TestViewerScreens::detailDialogOnlyShows_data()
{
    QTest::addColumn<QString>("leave"); // how the operator leaves the dialog
    QTest::newRow("cancel button") << QStringLiteral("cancel");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

void TestViewerScreens::detailDialogOnlyShows()
{
    QFETCH(QString, leave);
    ViewerFixture f;
    f.addStandardExams();
    // Set before start() so that opening Shown reads these columns.
    f.cd.setColumns(Shown, detailColumns());
    TFrmMain &w = f.start();
    QCOMPARE(w.EdtJCBH->text(), Shown);
    QVERIFY(!w.sbDetailInfo->isHidden());
    QVERIFY(w.sbDetailInfo->isEnabled());
    QCOMPARE(w.sbDetailInfo->toolTip(), QStringLiteral("点击填写患者的详细资料"));
    // A snapshot of the database file, compared at the end to prove that showing the dialog wrote
    // nothing.
    const QByteArray before = f.databaseBytes();

    int shown = 0;
    bool closed = false;
    int result = -1;
    // The runner takes the place of the dialog's own run: it shows the dialog, runs the checks,
    // then records whether the dialog closed and its result code and hands that code back to the
    // viewer.
    w.setDetailRunner([&](TFrmPatientInfo &d) {
        ++shown;
        d.show();
        [&] { checkDetailDialog(d, leave); }();
        closed = !d.isVisible();
        result = d.result();
        return result;
    });
    w.sbDetailInfo->click();
    QCOMPARE(shown, 1);
    QVERIFY(closed);
    // Cancel, Escape and the close box all give Rejected, and none of them brings up a question.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(messageTexts(f), QStringList());
    QCOMPARE(f.databaseBytes(), before);
    QCOMPARE(w.EdtJCBH->text(), Shown);
}

void TestViewerScreens::checkDetailDialog(TFrmPatientInfo &d, const QString &leave)
{
    // Waits until the dialog is on screen so that the key and mouse clicks below reach a real
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("患者详细资料"));
    QVERIFY(!d.findChildren<QGroupBox *>().isEmpty());
    QCOMPARE(d.findChildren<QGroupBox *>().first()->title(), QStringLiteral("患者详细资料"));
    // Hidden and disabled, so there is no way to save from this dialog.
    QVERIFY(d.sbOK->isHidden());
    QVERIFY(!d.sbOK->isEnabled());
    QCOMPARE(d.sbCancel->text(), QStringLiteral("取消退出(&C)"));

    // The stored values, eyesight as plain text.
    const auto edit = [&d](const char *name) {
        auto *e = d.findChild<QLineEdit *>(QString::fromLatin1(name));
        return e ? e->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    };
    QCOMPARE(edit("EdtXM"), QStringLiteral("测试患者"));
    QCOMPARE(edit("EdtNL"), QStringLiteral("42"));
    QCOMPARE(edit("EdtZYH"), QStringLiteral("Z-778"));
    QCOMPARE(edit("EdtGZDW"), QStringLiteral("第三纺织厂"));
    QCOMPARE(edit("EdtJCYS"), QStringLiteral("李医生，王医生"));
    QCOMPARE(edit("EdtYunCi"), QStringLiteral("2"));
    QCOMPARE(edit("EdtOD"), QStringLiteral("1.0"));
    QCOMPARE(edit("EdtOS"), QStringLiteral("0.8 矫正后"));
    QVERIFY(!d.findChild<QComboBox *>(QStringLiteral("cmbOD")));
    QVERIFY(!d.findChild<QComboBox *>(QStringLiteral("cmbOS")));
    QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("cmbXB"))->currentText(),
             QStringLiteral("女"));
    QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("cmbJCS"))->currentText(),
             QStringLiteral("二号检查室"));
    QCOMPARE(d.findChild<QComboBox *>(QStringLiteral("cmbChuZhen"))->currentText(),
             QStringLiteral("复诊"));
    QCOMPARE(d.findChild<QDateEdit *>(QStringLiteral("dtpJCRQ"))->date(), QDate(2024, 3, 15));
    QCOMPARE(d.findChild<QDateEdit *>(QStringLiteral("dtpBirthDay"))->date(), QDate(1982, 5, 6));
    QVERIFY(d.findChild<QCheckBox *>(QStringLiteral("dtpBirthDayTick"))->isChecked());
    QVERIFY(!d.findChild<QCheckBox *>(QStringLiteral("dtpLastYueJingTick"))->isChecked());
    // No stored date, no date shown.
    QCOMPARE(d.findChild<QDateEdit *>(QStringLiteral("dtpLastYueJing"))->text().trimmed(), QString());

    // Nothing takes input.
    for (QLineEdit *e : d.findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parentWidget()))
            QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
    for (QComboBox *c : d.findChildren<QComboBox *>())
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    for (QDateEdit *e : d.findChildren<QDateEdit *>())
        QVERIFY2(!e->isEnabled(), qPrintable(e->objectName()));
    for (QCheckBox *c : d.findChildren<QCheckBox *>())
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    // Typing and Backspace into the read-only name leave its text as stored, and the dialog stays
    // open.
    auto *name = d.findChild<QLineEdit *>(QStringLiteral("EdtXM"));
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("abc"));
    QTest::keyClick(name, Qt::Key_Backspace);
    QCOMPARE(name->text(), QStringLiteral("测试患者"));
    QVERIFY(d.isVisible());

    // It leaves at once, without a question.
    if (leave == QLatin1String("cancel"))
        QTest::mouseClick(d.sbCancel, Qt::LeftButton);
    else if (leave == QLatin1String("escape"))
        QTest::keyClick(&d, Qt::Key_Escape);
    else
        d.close();
}

void TestViewerScreens::searchScreenIsTheViewers()
{
    ViewerFixture f;
    f.addStandardExams();
    TFrmMain &w = f.start();
    QVERIFY(!w.mxbQryPatientInfo->isHidden());
    QVERIFY(w.mxbQryPatientInfo->isEnabled());
    QCOMPARE(w.mxbQryPatientInfo->text(), QStringLiteral("患者信息检索"));

    int shown = 0;
    // The QVERIFY is wrapped in a void lambda because on failure the macro runs a bare return,
    // which would not compile inside this runner that returns int.
    w.setSearchRunner([&](TFrmQryPatientInfo &s) {
        ++shown;
        // Always maximised, also on a wide screen.
        [&] { QVERIFY(s.windowState() & Qt::WindowMaximized); }();
        return int(QDialog::Rejected);
    });
    w.mxbQryPatientInfo->click();
    QCOMPARE(shown, 1);
    // The main window keeps the search screen after the runner returns, so it can still be
    // inspected here.
    TFrmQryPatientInfo &s = *w.searchScreen();

    // Six buttons, none that deletes.
    QStringList buttons;
    for (QPushButton *b : s.findChildren<QPushButton *>())
        buttons << b->text();
    buttons.sort();
    // Both lists are sorted, so the order in which findChildren finds the buttons does not matter.
    QStringList expected = {QStringLiteral("开始查询(&S)"), QStringLiteral("清空条件(&D)"),
                            QStringLiteral("导出患者(&E)"), QStringLiteral("导出列表(&L)"),
                            QStringLiteral("打开患者(&O)"), QStringLiteral("取消退出(&X)")};
    expected.sort();
    QCOMPARE(buttons, expected);
    QCOMPARE(s.windowTitle(), QStringLiteral("患者资料检索"));
    QCOMPARE(s.gbResult->title(), QStringLiteral("检索结果(&R)"));
    QStringList groups;
    for (QGroupBox *g : s.findChildren<QGroupBox *>())
        groups << g->title();
    QVERIFY2(groups.contains(QStringLiteral("检查所见：")) &&
                 groups.contains(QStringLiteral("检查结果：")),
             qPrintable(groups.join(QLatin1Char(','))));
    QVERIFY(!groups.contains(QStringLiteral("影像所见：")));
    QVERIFY(!groups.contains(QStringLiteral("影像诊断：")));
    QCOMPARE(s.pgcInfo->tabText(s.pgcInfo->currentIndex()), QStringLiteral("患者图片资料"));

    // The same screen comes back with its result.
    s.sbClearCondClick();
    w.mxbQryPatientInfo->click();
    QCOMPARE(w.searchScreen(), &s);
    QCOMPARE(s.result()->size(), 3);
}

void TestViewerScreens::searchFindsAndOpensFromTheCd()
{
    ViewerFixture f;
    f.addStandardExams();
    // A fourth examination, dated 2024-03-01, given the name 王秀英 so that a name search has
    // something to find.
    f.add({"20240301-000007", "2024-03-01", "1", {}, {}});
    f.cd.setColumns(QStringLiteral("20240301-000007"),
                    {{QStringLiteral("xm"), QStringLiteral("王秀英")}});
    TFrmMain &w = f.start();
    const QByteArray before = f.databaseBytes();

    QStringList found;
    QString opened;
    w.setSearchRunner([&](TFrmQryPatientInfo &s) {
        // Joins the examination numbers of the result rows with spaces; an empty result gives an
        // empty string, which matches QString() in the expected list.
        const auto rows = [&s] {
            QStringList list;
            for (int r = 0; r < s.result()->size(); ++r)
                list << s.result()->gridValue(r, QStringLiteral("jcbh")).toString();
            return list.join(QLatin1Char(' '));
        };
        // Opening before any search says so and stays.
        s.sbOpenPatientClick();
        [&] { QCOMPARE(s.result()->size(), 0); }();

        // Every examination but the booking, newest number first.
        s.sbClearCondClick();
        found << rows();
        // A name, within a period.
        s.EdtXM->setText(QStringLiteral(" 秀 "));
        s.dtpStartDate->setDate(QDate(2024, 3, 1));
        s.dtpEndDate->setDate(QDate(2024, 3, 1));
        s.sbSearchClick();
        found << rows();
        s.dtpEndDate->setDate(QDate(2024, 2, 29));
        s.sbSearchClick();
        found << rows();
        // An examination number ignores every other criterion; a quote in it stays text.
        s.EdtJCBH->setText(QStringLiteral("20240310-000001"));
        s.sbSearchClick();
        found << rows();
        // Text shaped like an SQL condition is matched as a number and finds no row.
        s.EdtJCBH->setText(QStringLiteral("x' OR '1'='1"));
        s.sbSearchClick();
        found << rows();
        // Today on the viewer's clock.
        s.PeriodClick(SearchQuery::Period::Today);
        found << rows();
        s.sbClearCondClick();
        // After clearing, rows run newest number first: 0 is 20240320-000001, 1 is
        // 20240315-000001, so row 2 is 20240310-000001.
        s.DBG1->setCurrentIndex(s.result()->index(2, 0));
        opened = s.currentExamNumber();
        QTest::mouseClick(s.sbOpenPatient, Qt::LeftButton);
        // Qualified because this screen's own result() returns the result rows; this asks for the
        // dialog's result code.
        return s.QDialog::result();
    });
    w.mxbQryPatientInfo->click();
    // Six entries, one per search above, in the order they ran.
    QCOMPARE(found,
             QStringList(
                 {QStringLiteral("20240320-000001 20240315-000001 20240310-000001 20240301-000007"),
                  QStringLiteral("20240301-000007"), QString(), QStringLiteral("20240310-000001"),
                  QString(), QStringLiteral("20240315-000001")}));
    QCOMPARE(messageTexts(f), QStringList{QStringLiteral("请先查询所需打开的患者！")});
    QCOMPARE(opened, QStringLiteral("20240310-000001"));
    // The chosen examination opens on the main window, with the same CD folder.
    QCOMPARE(w.EdtJCBH->text(), opened);
    // The opened examination's pictures come from its folder on the CD, and its strip holds two
    // images.
    QCOMPARE(w.CurrentPicDir, f.cd.examFolder(opened));
    QCOMPARE(w.imgEMV1->strip()->count(), 2);
    QCOMPARE(f.databaseBytes(), before);
}

void TestViewerScreens::searchPreviewAndExportUseTheCdFolder_data()
{
    QTest::addColumn<QString>("picdir");
    // Three files and one clip are copied when the stored picdir ends in the CD folder's leaf;
    // "D:\\" has no last component and 20240315-000009 is another leaf, so those rows expect
    // nothing copied.
    QTest::addColumn<QStringList>("copied"); // the export folder's files besides the text file
    // Listed in the case-insensitive name order used by the entryList call that these are compared
    // with; the sub folder is absent, so its contents must not be copied.
    const QStringList all = {QStringLiteral(".hidden"), QStringLiteral("b.avi"),
                             QStringLiteral("b1.jpg"), QStringLiteral("b2.JPG"),
                             QStringLiteral("notes.txt")};
    QTest::newRow("workstation path")
        << QStringLiteral("D:\\Tarnix\\病人图片资料\\20240315-000001") << all;
    QTest::newRow("posix path") << QStringLiteral("/srv/images/20240315-000001") << all;
    QTest::newRow("no last component") << QStringLiteral("D:\\") << QStringList();
    QTest::newRow("leaf of another folder")
        << QStringLiteral("D:\\x\\20240315-000009") << QStringList();
}

void TestViewerScreens::searchPreviewAndExportUseTheCdFolder()
{
    QFETCH(QString, picdir);
    QFETCH(QStringList, copied);
    ViewerFixture f;
    // Records the folders the screen asks the shell to open, instead of opening them.
    FakeShellService shell;
    Services().shell = &shell;
    CdExam exam;
    exam.jcbh = Shown;
    exam.jcsj = QStringLiteral("2024-03-15");
    exam.xm = QStringLiteral("王秀英");
    exam.picdir = picdir;
    exam.images = {QStringLiteral("b1.jpg"), QStringLiteral("b2.JPG")};
    exam.clips = {QStringLiteral("b.avi")};
    exam.findings = QStringLiteral("未见异常");
    f.cd.addExam(exam);
    // The stored picdir is the folder in this test only when it names the CD folder's leaf.
    const QString folder = f.cd.examFolder(Shown);
    // Extra files beside the images: a plain text file, a hidden file and a file in a sub folder,
    // each one byte long.
    for (const char *name : {"notes.txt", ".hidden", "sub/inner.jpg"}) {
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).absolutePath());
        QFile file(folder + QLatin1Char('/') + QString::fromUtf8(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    TFrmMain &w = f.start();
    const QByteArray before = f.databaseBytes();
    const QString out = f.folder.file(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(out));

    QStringList thumbs;
    w.setSearchRunner([&](TFrmQryPatientInfo &s) {
        // Stands in for the save dialog: the name offered becomes out/<name>.txt, and the export
        // folder is expected under out with the same name and no extension.
        s.askSaveFileName = [&out](const QString &, const QString &, const QString &name) {
            return out + QLatin1Char('/') + name + QStringLiteral(".txt");
        };
        // A fixed clock: 2024-03-15 09:08:07 gives the 20240315090807 in the exported folder's
        // name.
        s.now = [] { return QDateTime(QDate(2024, 3, 15), QTime(9, 8, 7)); };
        s.sbClearCondClick();
        for (int i = 0; i < s.thumbnails()->count(); ++i)
            thumbs << QDir(folder).relativeFilePath(s.thumbnails()->filePath(i));
        s.sbExportPatientClick();
        return int(QDialog::Rejected);
    });
    w.mxbQryPatientInfo->click();

    // Case-insensitive, so b2.JPG counts with b1.jpg; the thumbnails must match exactly the images
    // expected to be copied.
    const QStringList images = copied.filter(QStringLiteral(".jpg"), Qt::CaseInsensitive);
    QCOMPARE(thumbs, images);
    const QString exported = out + QStringLiteral("/王秀英(20240315090807)");
    QCOMPARE(
        messageTexts(f),
        QStringList{QStringLiteral("患者：王秀英(20240315090807) 的图文资料已经成功导出到：\r\r") +
                    QDir::toNativeSeparators(exported)});
    QCOMPARE(shell.opened, QStringList{exported});
    QStringList files =
        QDir(exported).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                                 QDir::Name | QDir::IgnoreCase);
    // removeOne both proves the text file was written and takes it out, so the remaining files
    // compare with copied.
    QVERIFY(files.removeOne(QStringLiteral("文字资料.txt")));
    QCOMPARE(files, copied);
    const QString text = ReadGb18030File(exported + QStringLiteral("/文字资料.txt"));
    // Read as GB18030; its first line and the examination number line must begin the text.
    QVERIFY2(text.startsWith(QStringLiteral(
                 "HarvelCorvalen工作站光盘浏览患者资料\r\n\r\n检查编号：20240315-000001\r\r\n")),
             qPrintable(text.left(80)));
    // The stored path, not the CD's.
    QVERIFY(
        text.contains(QStringLiteral("\r\r\n原图片路径：") + picdir + QStringLiteral("\r\n\r\n")));
    QVERIFY(text.contains(QStringLiteral("检查所见：\r\n未见异常\r\n")));
    QCOMPARE(f.databaseBytes(), before);
}

void TestViewerScreens::markScreenWithoutStoredMarkKeepsNothing()
{
    ViewerFixture f;
    TFrmMain &w = startOnOneImage(f, false);
    const QByteArray before = f.databaseBytes();

    int shown = 0;
    w.setMarkScreenRunner([&](TFrmImgPosFlag &screen) {
        ++shown;
        screen.show();
        // Widgets are found by object name, so renaming them in the screen would break these
        // lookups.
        auto *list = screen.findChild<QListWidget *>(QStringLiteral("lbFlagImgList"));
        auto *picture = screen.findChild<MarkerPictureView *>(QStringLiteral("imgFlag"));
        auto *grid = screen.findChild<ui::ColorGrid *>(QStringLiteral("cgColor"));
        auto *exit = screen.findChild<QPushButton *>(QStringLiteral("sbExit"));
        // A void lambda again, so the test macros can return from it inside a runner that returns
        // int.
        [&] {
            QCOMPARE(exit->text(), QStringLiteral("关闭退出(&X)"));
            QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("sbSaveFlag"))->isHidden());
            QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("sbDelFlag"))->isHidden());
            const QList<QListWidgetItem *> items =
                list->findItems(QStringLiteral("圆形.jpg"), Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            // Picks the 圆形.jpg marker, clicks grid cell 9, then clicks the picture at (60, 60).
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(items.first()).center());
            QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(9).center());
            QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(60, 60));
            // The square shows, in black: the grid chose no colour.
            QCOMPARE(screen.markerPicture().pixel(60, 60), qRgb(0, 0, 0));
            QTest::mouseClick(exit, Qt::LeftButton);
            QVERIFY(!screen.isVisible());
        }();
        return screen.result();
    });
    w.mxbImgPosFlag->click();
    QCOMPARE(shown, 1);
    QCOMPARE(f.databaseBytes(), before);
    // No mark stored for the examination, no database change and no message: closing without a
    // save keeps nothing.
    QCOMPARE(f.cd.markCount(Shown), 0);
    QCOMPARE(messageTexts(f), QStringList());
}

// Over a stored mark the screen only shows it: clicks and keys on the list leave its highlight
// on the stored marker picture, and clicks on the picture leave the square where it is.
void TestViewerScreens::markScreenOverAStoredMarkTakesNoClicks()
{
    ViewerFixture f;
    TFrmMain &w = startOnOneImage(f, true);

    int shown = 0;
    w.setMarkScreenRunner([&](TFrmImgPosFlag &screen) {
        ++shown;
        screen.show();
        auto *list = screen.findChild<QListWidget *>(QStringLiteral("lbFlagImgList"));
        auto *picture = screen.findChild<MarkerPictureView *>(QStringLiteral("imgFlag"));
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            const QList<QListWidgetItem *> stored =
                list->findItems(QStringLiteral("圆形.jpg"), Qt::MatchExactly);
            const QList<QListWidgetItem *> other =
                list->findItems(QStringLiteral("箭头.jpg"), Qt::MatchExactly);
            QCOMPARE(stored.size(), 1);
            QCOMPARE(other.size(), 1);
            // The stored marker is selected as soon as the screen opens.
            QCOMPARE(list->selectedItems(), stored);
            // Kept so that a later click on the picture can be shown to change nothing.
            const QImage drawn = screen.markerPicture();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(other.first()).center());
            QCOMPARE(list->selectedItems(), stored);
            QCOMPARE(list->currentItem(), stored.first());
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(list->selectedItems(), stored);
            QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(20, 20));
            QCOMPARE(screen.markerPicture(), drawn);
            // The chosen mark keeps x = 100, not the clicked 20.
            QCOMPARE(screen.chosenMark().x, 100);
        }();
        return screen.result();
    });
    w.mxbImgPosFlag->click();
    QCOMPARE(shown, 1);
}

// Builds the application and runs each private slot in declaration order, each data slot's rows in
// turn.
QTEST_MAIN(TestViewerScreens)
#include "tst_viewer_screens.moc"
