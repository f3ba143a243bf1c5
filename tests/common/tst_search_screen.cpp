// The search screen as the user drives it: the result caption, the exports with their files and
// messages, the image save and the selection buttons.
#include "common/Services.h"
#include "common/SearchResultModel.h"
#include "common/UQryPatientInfo.h"
#include "common/imaging/ThumbStripModel.h"
#include "tests/support/FakeShellService.h"
#include "tests/support/BlankDbFixture.h"
#include "tests/support/ModalHelper.h"
#include "tests/support/TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMouseEvent>
#include <QTabWidget>
#include <QListView>
#include "common/imaging/FittedImageView.h"
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableView>
#include <QTest>

using testing::BlankDbFixture;

namespace {

using testing::FakeShellService;
using testing::ReadGb18030File;

// A screen over a fixture database with the dialogs answered by the test.
struct ScreenFixture : BlankDbFixture
{
    // Builds the screen with every dialog answered by the test. Each save-file or text prompt is
    // logged in dialogs as "title|name" or "prompt|text" and answered from saveAnswer or
    // nameAnswer. The fixed clock of 2024-03-15 10:30:05 is what produces the "(20240315103005)"
    // suffix expected on export folder names.
    explicit ScreenFixture(SearchScreenOptions options = {})
    {
        // Installed in the global services so that exports which open their output folder reach
        // the fake, whose opened list the export test checks.
        Services().shell = &shell;
        options.examText.title = QStringLiteral("Tessaly");
        screen = std::make_unique<TFrmQryPatientInfo>(db, std::move(options));
        // The lambdas capture this, so the answers can be changed between clicks and every later
        // call sees the new value.
        screen->askSaveFileName = [this](const QString &title, const QString &, const QString &name) {
            dialogs << title + QLatin1Char('|') + name;
            return saveAnswer;
        };
        screen->askText = [this](const QString &, const QString &prompt,
                                 const QString &text) -> std::optional<QString> {
            dialogs << prompt + QLatin1Char('|') + text;
            return nameAnswer;
        };
        screen->now = [] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30, 5)); };
    }

    // Inserts a listed exam (state ZT1 '1') dated the same day and returns its row id, which the
    // selection test later expects to see in the id list handed to run.
    qint64 addExam(const QString &jcbh, const QString &xm, const QString &picDir = {})
    {
        db.execute(QStringLiteral("INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm, picdir) "
                                  "VALUES (?, '1', '2024-03-15', ?, ?)"),
                   {jcbh, xm, picDir});
        return db.lastInsertId();
    }

    // Clearing the conditions also runs the search, so afterwards every listed row is in the
    // result, as the caption test's count of two shows.
    void searchAll() { screen->sbClearCondClick(); }

    // Message texts in the order they were shown, taken from the fake message service inherited
    // from the fixture base.
    QStringList texts() const
    {
        QStringList list;
        for (const auto &m : services.messages.shown)
            list << m.text;
        return list;
    }

    FakeShellService shell;
    std::unique_ptr<TFrmQryPatientInfo> screen;
    QStringList dialogs;
    QString saveAnswer;
    std::optional<QString> nameAnswer;
};

} // namespace

class TestSearchScreen : public QObject
{
    Q_OBJECT
private slots:
    void captionCountsTheResult()
    {
        ScreenFixture f;
        // Before any search the group box shows the plain caption, with no count.
        QCOMPARE(f.screen->gbResult->title(), QStringLiteral("查询结果(&R)"));
        f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("甲"));
        f.addExam(QStringLiteral("20240315-000002"), QStringLiteral("乙"));
        f.searchAll();
        // The count is the number of result rows. The newest exam is current because the grid
        // lists newest first.
        QCOMPARE(f.screen->gbResult->title(), QStringLiteral("检索结果(&R)   [共2位符合条件的患者]"));
        QCOMPARE(f.screen->currentExamNumber(), QStringLiteral("20240315-000002"));

        // A search that cannot run leaves the result closed and says so.
        f.db.execute(QStringLiteral("DROP TABLE PatientInfo"));
        // A name is entered so that the search actually runs a query instead of being skipped.
        f.screen->EdtXM->setText(QStringLiteral("甲"));
        f.screen->sbSearchClick();
        QCOMPARE(f.screen->gbResult->title(), QStringLiteral("检索结果(&R)"));
        QCOMPARE(f.screen->result()->size(), 0);
        QCOMPARE(f.texts(),
                 QStringList{QStringLiteral("查询数据时遇到错误，查询失败！\r\r请您重试或改变查询条件试试！")});
    }

    void clearingKeepsSomeCriteria()
    {
        ScreenFixture f;
        f.screen->EdtXM->setText(QStringLiteral("王"));
        f.screen->EdtAddr->setText(QStringLiteral("北京"));
        f.screen->EdtNL1->setText(QStringLiteral("3"));
        // Only some criteria are cleared: name and age are emptied, the address stays, and the
        // start date ends up unset.
        f.screen->ClearSearchFields();
        QCOMPARE(f.screen->EdtXM->text(), QString());
        QCOMPARE(f.screen->EdtNL1->text(), QString());
        QCOMPARE(f.screen->EdtAddr->text(), QStringLiteral("北京"));
        QVERIFY(!SearchQuery::IsDateSet(f.screen->criteria().startDate));
    }

    void listExportWritesOneLinePerRecord()
    {
        ScreenFixture f;
        // The name holds a tab, a CR and an LF. The export turns each into a single space, which
        // gives "王 秀  英" with two spaces before the last character.
        f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("王\t秀\r\n英"));
        // Only the first exam exists at this point, so only it gets a receivable of 12.5 and a
        // NULL video folder.
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET ysk = 12.5, VideoDir = NULL"));
        f.addExam(QStringLiteral("20240315-000002"), QStringLiteral("李"));
        // The save answer has no extension. The success message and the file opened below show
        // that ".xls" is appended to it.
        const QString file = f.folder.file(QStringLiteral("清单"));
        f.saveAnswer = file;
        // With nothing searched yet the click returns before the save dialog, so nothing is logged
        // in dialogs.
        f.screen->sbExportListClick(); // no result yet: nothing happens
        QVERIFY(f.dialogs.isEmpty());
        f.searchAll();
        QCOMPARE(f.screen->currentExamNumber(), QStringLiteral("20240315-000002"));
        f.screen->sbExportListClick();
        QCOMPARE(f.texts().last(), QStringLiteral("导出患者清单成功！\r\r文件名：") + file + QStringLiteral(".xls"));
        // The rows are walked to the end: the last one is current afterwards.
        QCOMPARE(f.screen->currentExamNumber(), QStringLiteral("20240315-000001"));

        QFile raw(file + QStringLiteral(".xls"));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // The file is written in GB18030 with no UTF-8 byte-order mark in front.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = ReadGb18030File(raw.fileName()).split(QStringLiteral("\r\n"));
        // Split on CR LF gives the header, exam 2 (newest first), exam 1, and an empty piece after
        // the final CR LF.
        QCOMPARE(lines.size(), 4); // header, two records, nothing after the last CR LF
        // Every one of the 29 column names is followed by a tab, the last one included, so
        // splitting on tabs gives 30 pieces.
        QCOMPARE(lines.at(0),
                 QStringLiteral("检查编号\t姓名\t性别\t年龄\t年龄单位\t诊别\t住院/门诊号\t费别\t病区\t"
                                "申请科室\t申请医师\t转诊医师\t床位号\t临床诊断\t检查项目\t检查医师\t"
                                "助手医师\t麻醉方式\t麻醉医师\t器械护士\t巡回护士\t检查时间\t联系地址\t"
                                "联系电话\t应收款\t实交款\t患者照片\t原图片路径\t原录像路径\t"));
        // Index 2 is exam 1 because exam 2, the newer one, comes first. In its fields, index 24 is
        // the receivable and index 28 the video folder.
        const QStringList first = lines.at(2).split(QLatin1Char('\t'));
        QCOMPARE(first.size(), 30);
        QCOMPARE(first.at(0), QStringLiteral("20240315-000001"));
        QCOMPARE(first.at(1), QStringLiteral("王 秀  英"));
        QCOMPARE(first.at(24), QStringLiteral("12.5"));
        QCOMPARE(first.at(28), QString()); // NULL is nothing
        QVERIFY(lines.at(3).isEmpty());
        // Exactly three CR LF pairs and three CR bytes: the CR and LF from the name did not reach
        // the file, so every line break is a record end.
        QCOMPARE(bytes.count("\r\n"), 3);
        QCOMPARE(bytes.count('\r'), 3);

        // An existing file is replaced only on Yes.
        f.services.messages.answers.enqueue(ui::No);
        f.db.execute(QStringLiteral("DELETE FROM PatientInfo"));
        f.screen->sbExportListClick();
        QCOMPARE(f.texts().last(),
                 QStringLiteral("文件：\r\r") + file + QStringLiteral(".xls\r\r已经存在，是否覆盖？\r\r是 - 覆盖 ； 否、取消 - 不覆盖"));
        raw.seek(0);
        // The size is unchanged, which shows that the No answer left the file untouched.
        QCOMPARE(QFile(raw.fileName()).size(), bytes.size());
    }

    void examExportChecksTheName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("asked");
        // The remaining columns give the stored name, the name typed at the prompt, and whether
        // the prompt appears at all.
        QTest::addColumn<QString>("folder"); // "" when the export is refused
        // A plain name is trimmed and used without a prompt. The folder is that name plus the
        // clock stamp.
        QTest::newRow("plain name") << QStringLiteral(" 王秀英 ") << QString() << false
                                    << QStringLiteral("王秀英(20240315103005)");
        // A slash makes the screen prompt. A corrected answer is accepted and names the folder.
        QTest::newRow("slash, corrected") << QStringLiteral("王/秀") << QStringLiteral("王_秀") << true
                                          << QStringLiteral("王_秀(20240315103005)");
        // An empty name also prompts, and an empty answer is refused.
        QTest::newRow("empty, still empty") << QString() << QString() << true << QString();
        // Both the stored and the typed name contain forbidden characters, so the export is
        // refused after one prompt.
        QTest::newRow("question mark entered") << QStringLiteral("a|b") << QStringLiteral("a?b") << true
                                               << QString();
        // A tab is refused too, although the error message lists only the printable characters.
        QTest::newRow("control character entered") << QStringLiteral("a:b") << QStringLiteral("a\tb")
                                                   << true << QString();
    }

    void examExportChecksTheName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, entered);
        QFETCH(bool, asked);
        QFETCH(QString, folder);
        ScreenFixture f;
        // One picture folder per exam, holding one real JPEG and the three hidden files made
        // below.
        const QString pics = f.folder.file(QStringLiteral("pics/20240315-000001"));
        QDir().mkpath(pics);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(pics + QStringLiteral("/a.jpg")));
        // The clinic's hidden files come along; what a cut-off picture write left does not.
        for (const char *name : {"/.note", "/.IMG_0001.jpg.backup", "/.a.jpg.Qx3Zt9~atomic-write"}) {
            QFile hidden(pics + QLatin1String(name));
            QVERIFY(hidden.open(QIODevice::WriteOnly));
        }
        f.addExam(QStringLiteral("20240315-000001"), stored, pics);
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET nl = 41, nldw = '岁', jcxm = '乳腺', "
                                    "cssj = '<p>第一段</p><p>第二段</p>', csyj = '增生', JianYi = '复查'"));
        f.searchAll();
        QDir().mkpath(f.folder.file(QStringLiteral("out")));
        // Only the folder of this answer is used. The export goes into a new subfolder named after
        // the patient, as the out path checked below shows.
        f.saveAnswer = f.folder.file(QStringLiteral("out/whatever.txt"));
        f.nameAnswer = entered;
        f.screen->sbExportPatientClick();

        // A prompt happened if and only if the first logged dialog is the name prompt, showing the
        // forbidden characters and then the stored name.
        QCOMPARE(f.dialogs.size() > 0 && f.dialogs.first().startsWith(
                     QStringLiteral("患者姓名(不能含：\\ / : * ? \" < > | )|")),
                 asked);
        // On refusal there is one error message and the output folder stays empty.
        if (folder.isEmpty()) {
            QCOMPARE(f.texts(), QStringList{QStringLiteral("姓名中不能含如下特殊字符：\r\r\\ / : * ? \" < > |")});
            QCOMPARE(QDir(f.folder.file(QStringLiteral("out"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                     QStringList());
            return;
        }
        const QString out = f.folder.file(QStringLiteral("out/") + folder);
        // The last dialog offers the patient folder name as the save name.
        QCOMPARE(f.dialogs.last(), QStringLiteral("将患者资料导出为|") + folder);
        // Sorted by name. Both kept hidden files are present, the atomic-write leftover is not,
        // and the text file is added beside the picture.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({QStringLiteral(".IMG_0001.jpg.backup"), QStringLiteral(".note"),
                              QStringLiteral("a.jpg"), QStringLiteral("文字资料.txt")}));
        QCOMPARE(f.texts(), QStringList{QStringLiteral("患者：") + folder
                                        + QStringLiteral(" 的图文资料已经成功导出到：\r\r")
                                        + QDir::toNativeSeparators(out)});
        // After success the output folder is opened exactly once through the shell.
        QCOMPARE(f.shell.opened, QStringList{out});
        const QString text = ReadGb18030File(out + QStringLiteral("/文字资料.txt"));
        // The title comes from examText.title. The header ends in CR LF CR LF, while each field
        // line ends in CR CR LF.
        QVERIFY(text.startsWith(QStringLiteral("Tessaly患者资料\r\n\r\n检查编号：20240315-000001\r\r\n姓名：")));
        QVERIFY(text.contains(QStringLiteral("\r\r\n年龄：41岁\r\r\n")));
        QVERIFY(text.contains(QStringLiteral("\r\r\n检查项目：乳腺\r\r\n")));
        QVERIFY(text.contains(QStringLiteral("\r\r\n原图片路径：") + pics + QStringLiteral("\r\n\r\n")));
        // The HTML paragraphs of the findings become separate CR LF lines. Results and advice each
        // start on a new line after their label.
        QVERIFY(text.endsWith(QStringLiteral("检查所见：\r\n第一段\r\n第二段\r\n\r\n检查结果：\r\n增生\r\r\n"
                                             "建议：\r\n复查\r\r\n")));
    }

    // The picture is copied into the chosen folder under its own name, whatever name was typed;
    // a picture of that name already there is replaced only when the user says so.
    void imageSaveKeepsThePicturesNameAndAsks()
    {
        ScreenFixture f;
        const QString pics = f.folder.file(QStringLiteral("pics"));
        QDir().mkpath(pics);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(pics + QStringLiteral("/b.JPG")));
        f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("甲"), pics);
        f.searchAll();
        QCOMPARE(f.screen->thumbnails()->count(), 1);
        // With no thumbnail selected there is only a prompt to choose one.
        f.screen->miSaveImgClick();
        QCOMPARE(f.texts().last(), QStringLiteral("请选择需要保存的图片。"));

        f.screen->thumbnails()->select(0);
        const QString out = f.folder.file(QStringLiteral("out"));
        QDir().mkpath(out);
        // The typed "copy.jpg" is ignored. Only its folder is used, and the picture keeps its own
        // name, case included.
        f.saveAnswer = out + QStringLiteral("/copy.jpg");
        f.screen->miSaveImgClick();
        QCOMPARE(f.dialogs.last(), QStringLiteral("将图片保存到|b.JPG"));
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("b.JPG")});
        QCOMPARE(QFileInfo(out + QStringLiteral("/b.JPG")).size(), QFileInfo(pics + QStringLiteral("/b.JPG")).size());
        QCOMPARE(f.texts().last(), QStringLiteral("图片已经成功的保存到\r\r") + QDir::toNativeSeparators(out));

        const QString copy = out + QStringLiteral("/b.JPG");
        // Shrinking the copy to 3 bytes makes it easy to see by size whether a later save replaced
        // it.
        QFile::resize(copy, 3);
        // Answering No to the overwrite question keeps the 3-byte file.
        f.services.messages.answers.enqueue(ui::No);
        f.screen->miSaveImgClick();
        QCOMPARE(f.services.messages.shown.last().kind, ui::MessageKind::Question);
        QVERIFY(f.services.messages.shown.last().text.contains(copy));
        QCOMPARE(QFileInfo(copy).size(), 3);
        // Answering Yes copies the picture over it, so the sizes match again.
        f.services.messages.answers.enqueue(ui::Yes);
        f.screen->miSaveImgClick();
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(pics + QStringLiteral("/b.JPG")).size());
    }

    void hoverShowsTheWholePicture()
    {
        ScreenFixture f;
        const QString pics = f.folder.file(QStringLiteral("pics"));
        QDir().mkpath(pics);
        for (const char *name : {"a.jpg", "b.jpg"}) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(Qt::green);
            QVERIFY(image.save(pics + QLatin1Char('/') + QLatin1String(name)));
        }
        f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("甲"), pics);
        // The preview is 800x600, centred across the 1024-pixel width at the top: x = (1024 - 800)
        // / 2 = 112.
        f.screen->resize(1024, 721);
        f.screen->show();
        f.screen->pgcInfo->setCurrentIndex(0);
        f.searchAll();
        QCOMPARE(f.screen->thumbnails()->count(), 2);
        // Lets the layout settle so that visualRect gives the thumbnail's real place.
        QCoreApplication::processEvents();
        // Sends a button-less move straight to the widget, the same as a hover, with no real
        // cursor involved.
        auto move = [](QWidget *target, QPoint at) {
            QMouseEvent event(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        QWidget *thumbs = f.screen->imgEMV1->viewport();
        // Hovering over the second thumbnail shows the preview and records index 1.
        move(thumbs, f.screen->imgEMV1->visualRect(f.screen->thumbnails()->index(1, 0)).center());
        QVERIFY(f.screen->pnlPreView->isVisible());
        QCOMPARE(f.screen->FPreviewIndex, 1);
        QCOMPARE(f.screen->pnlPreView->geometry(), QRect((1024 - 800) / 2, 0, 800, 600));
        QVERIFY(!f.screen->imgPreView->image().isNull());
        // Moving over the grid hides the preview and resets the index to -1.
        move(f.screen->DBG1->viewport(), QPoint(5, 5));
        QVERIFY(!f.screen->pnlPreView->isVisible());
        QCOMPARE(f.screen->FPreviewIndex, -1);
    }

    void selectionButtonsPassTheList()
    {
        // Records the id list and the count that each run call received.
        QList<QPair<QString, int>> calls;
        // Returned by run. 2 leaves the result as it is, as the cancelled case shows. 1 makes the
        // screen reload and show doneText.
        int answer = 2;
        SearchScreenOptions options;
        options.selection.selectedCaption = QStringLiteral("删除所选(&T)");
        options.selection.allCaption = QStringLiteral("删除全部(&R)");
        options.selection.selectedName = QStringLiteral("sbDel");
        options.selection.allName = QStringLiteral("sbDelAll");
        options.selection.noResultText = QStringLiteral("没有检索结果，此时无法执行删除操作！");
        options.selection.reloadWhenDone = true;
        options.selection.doneText = QStringLiteral("患者信息删除成功！");
        // Set only after the fixture is built, because run is stored in the options before the
        // fixture exists. It is first called later, when a button is clicked.
        ScreenFixture *fixture = nullptr;
        options.selection.run = [&](const QString &list, int count) {
            calls.append({list, count});
            if (answer == 1)
                for (const QString &id : list.split(QLatin1Char(',')))
                    fixture->db.execute(QStringLiteral("DELETE FROM PatientInfo WHERE sID = ?"), {id.toLongLong()});
            return answer;
        };
        ScreenFixture f(options);
        fixture = &f;
        // The button is created under the objectName taken from selectedName.
        QVERIFY(f.screen->findChild<QPushButton *>(QStringLiteral("sbDel")));
        // With no result, the noResultText message is shown and run is not called.
        f.screen->sbAllClick();
        QCOMPARE(f.texts(), QStringList{QStringLiteral("没有检索结果，此时无法执行删除操作！")});

        const qint64 a = f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("甲"));
        const qint64 b = f.addExam(QStringLiteral("20240315-000002"), QStringLiteral("乙"));
        const qint64 c = f.addExam(QStringLiteral("20240315-000003"), QStringLiteral("丙"));
        f.searchAll();
        f.screen->sbAllClick();
        // All rows in grid order, newest first, joined with commas, with the count 3.
        QCOMPARE(calls.last(), qMakePair(QStringLiteral("%1,%2,%3").arg(c).arg(b).arg(a), 3));
        QCOMPARE(f.screen->result()->size(), 3); // cancelled: no reload

        // Marked rows go in grid order; with none marked the current row goes alone.
        f.screen->DBG1->selectionModel()->clearSelection();
        // Row 2 (exam a) is selected before row 0 (exam c), but the list below is c,a: grid order,
        // not the order of selection.
        f.screen->DBG1->selectionModel()->select(f.screen->result()->index(2, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.screen->DBG1->selectionModel()->select(f.screen->result()->index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        answer = 1;
        f.screen->sbSelectedClick();
        QCOMPARE(calls.last(), qMakePair(QStringLiteral("%1,%2").arg(c).arg(a), 2));
        // After the deletion and reload only exam b is left, and doneText is shown.
        QCOMPARE(f.screen->result()->size(), 1);
        QCOMPARE(f.texts().last(), QStringLiteral("患者信息删除成功！"));
        f.screen->DBG1->selectionModel()->clearSelection();
        // With no selection, the current row, b (the only one left), is passed alone with a count
        // of 1.
        f.screen->sbSelectedClick();
        QCOMPARE(calls.last(), qMakePair(QString::number(b), 1));
    }

    void withoutSelectionActionNoButtons()
    {
        ScreenFixture f;
        // Without a selection action neither button is created, and sbSelected stays null.
        QVERIFY(!f.screen->sbSelected);
        QVERIFY(!f.screen->findChild<QPushButton *>(QStringLiteral("sbDel")));
    }

    // The save dialogs of the list export start where a file can be saved: the current folder
    // when it takes files, else the user's documents folder or home (a viewer started from a
    // disc has the disc as its current folder). The real dialog is opened and painted.
    void saveDialogStartsWhereFilesCanBeSaved_data() { testing::StartFolderCase::addRows(); }
    void saveDialogStartsWhereFilesCanBeSaved()
    {
        const testing::StartFolderCase folders;
        ScreenFixture f;
        f.addExam(QStringLiteral("20240315-000001"), QStringLiteral("甲"));
        // A second screen without the fixture's hooks, so that a real QFileDialog opens.
        TFrmQryPatientInfo screen(f.db, {}); // with its own file dialogs
        screen.sbClearCondClick();
        QString started;
        bool painted = false;
        // Called with the next modal dialog. It records the folder the file dialog starts in and
        // whether grabbing it gives a non-null pixmap.
        testing::OnNextModal([&](QDialog *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                started = files->directory().absolutePath();
                painted = !files->grab().isNull();
            }
        });
        screen.sbExportListClick();
        QCOMPARE(started, folders.expected());
        QVERIFY(painted);
    }
};

QTEST_MAIN(TestSearchScreen)
#include "tst_search_screen.moc"
