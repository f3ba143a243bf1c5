/*
 * Tests the vocabulary screens on a blank database. These cover the class, term and template
 * editors' input limits, the template list body, applying templates and terms to the report panel,
 * the access right, the draft handover and the life of a template's case picture files. Each init
 * builds a fresh fixture, a picture folder, a parent widget holding a report panel, and a
 * VocabularyCommands over them. It also clears the global DraftModText and DraftModZD, since those
 * survive from one test to the next. cleanup destroys the widgets before the fixture that owns the
 * database. expectModal arms a one-shot check before any call that opens a modal screen.
 */
#include "platform/sql/Database.h"
#include "tests/support/BlankDbFixture.h"
#include "workstation/reports/UModEditors.h"
#include "workstation/reports/UModList.h"
#include "workstation/reports/UReportPanel.h"
#include "workstation/reports/Vocabulary.h"
#include "workstation/reports/VocabularyCommands.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

using Kind = ui::MessageKind;

class TestVocabScreens : public QObject
{
    Q_OBJECT

private:
    // Recreated for every test, so each one starts with an empty database and temporary folder.
    std::unique_ptr<testing::BlankDbFixture> fixture;
    std::unique_ptr<QWidget> main;
    TReportPanel *panel = nullptr;
    VocabularyCommands *commands = nullptr;
    // Read by the allowed callback given to VocabularyCommands, so a test can withdraw or restore
    // the right between calls.
    bool allowed = true;
    // The template picture folder inside the fixture's temporary folder; picture() resolves names
    // against it.
    QString pictures;

    sql::Database &db() { return fixture->db; }
    testing::FakeMessageService &messages() { return fixture->messages(); }
    // The list body inside the modal vocabulary screen that commands owns.
    TModListBody *body() { return commands->modList()->body; }

    // Acts on the next modal window (then closes it with Cancel when act left it open);
    // the pointer receives the window's object name, empty when none came up.
    std::shared_ptr<QString> expectModal(std::function<void(QWidget *)> act = {})
    {
        // The zero-delay timer fires once, inside the event loop of whatever modal screen the
        // caller opens next. If no modal is active by then, the string stays empty and nothing is
        // closed. The shared pointer lets the caller read the name after the modal call returns. A
        // window that act already closed is not rejected again.
        auto seen = std::make_shared<QString>();
        QTimer::singleShot(0, this, [seen, act] {
            auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!w)
                return;
            *seen = w->objectName();
            if (act)
                act(w);
            if (w->isVisible())
                w->reject();
        });
        return seen;
    }
    QString jpeg(const QString &name, QColor colour)
    {
        // Writes a 40x30 single-colour JPEG into the fixture folder rather than the picture
        // folder. The editor therefore has to copy it to get it into the picture folder.
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = fixture->folder.file(name);
        img.save(path, "JPG");
        return path;
    }
    QString picture(const QString &name) { return QDir(pictures).filePath(name); }

private slots:
    void init()
    {
        fixture = std::make_unique<testing::BlankDbFixture>();
        pictures = fixture->folder.file(QStringLiteral("模板图片"));
        QDir().mkpath(pictures);
        main = std::make_unique<QWidget>();
        panel = new TReportPanel(main.get());
        allowed = true;
        VocabularyCommands::Settings s;
        s.style = 0;
        s.pictureFolder = pictures;
        // Captures this, so the right is read at each call rather than fixed at construction.
        s.allowed = [this] { return allowed; };
        commands = new VocabularyCommands(panel, db(), main.get(), s);
        DraftModText.clear();
        DraftModZD.clear();
    }
    void cleanup()
    {
        // main goes first, so the panel (its child) and the widgets built on it are destroyed
        // before the fixture's database and folder.
        main.reset();
        fixture.reset();
    }

    void okEnablement_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // Names are measured after trimming: 52 characters with a blank at each end pass because
        // 50 remain, while blanks alone count as empty. Classes allow 50 characters, terms 200 and
        // template names 100.
        QTest::newRow("class empty") << "class" << "" << false;
        QTest::newRow("class blanks") << "class" << "   " << false;
        QTest::newRow("class 50") << "class" << QString(50, QLatin1Char('x')) << true;
        QTest::newRow("class 50 with blanks") << "class" << QStringLiteral(" %1 ").arg(QString(50, 'x')) << true;
        QTest::newRow("class 51") << "class" << QString(51, QLatin1Char('x')) << false;
        QTest::newRow("term blanks") << "term" << "\n  " << false;
        QTest::newRow("term 200") << "term" << QString(200, QLatin1Char('x')) << true;
        QTest::newRow("term 201") << "term" << QString(201, QLatin1Char('x')) << false;
        QTest::newRow("template name 100") << "template" << QString(100, QLatin1Char('x')) << true;
        QTest::newRow("template name 101") << "template" << QString(101, QLatin1Char('x')) << false;
        QTest::newRow("template name blank") << "template" << " " << false;
    }

    void okEnablement()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        if (kind == QLatin1String("class"))
            QCOMPARE(TFrmModClassEditor::nameAcceptable(text), ok);
        else if (kind == QLatin1String("term"))
            QCOMPARE(TFrmModWordEditor::wordAcceptable(text), ok);
        else
            QCOMPARE(TFrmModEditor::contentAcceptable(text, QStringLiteral("所见"),
                                                      QStringLiteral("诊断")),
                     ok);
    }

    void templateOkNeedsAllThreeBoxes()
    {
        // OK stays disabled until the name, findings and diagnosis boxes all hold non-blank text;
        // a diagnosis made only of spaces still keeps it disabled.
        TFrmModEditor editor;
        editor.prepare(QStringLiteral("类"), {}, {}, {}, {});
        QVERIFY(!editor.btnOK->isEnabled());
        editor.EdtModName->setText(QStringLiteral("肺炎"));
        editor.mmCSSJ->setPlainText(QStringLiteral("所见"));
        QVERIFY(!editor.btnOK->isEnabled());
        editor.mmCSYJ->setPlainText(QStringLiteral("  "));
        QVERIFY(!editor.btnOK->isEnabled());
        editor.mmCSYJ->setPlainText(QStringLiteral("诊断"));
        QVERIFY(editor.btnOK->isEnabled());
        // The term box stops at the column's length.
        TFrmModWordEditor words;
        // 230 characters typed into the term box are cut to the 200 that the term limit accepts.
        words.mmSY->setPlainText(QString(230, QLatin1Char('y')));
        QCOMPARE(words.mmSY->toPlainText().size(), 200);
    }

    // On a new database the vocabulary screens show the whole hint, every line of it painted:
    // the modal screen opened by its command (the classes are read before it is first shown),
    // and the narrow floating window.
private:
    // Returns an empty string when the hint is visible and fully painted, otherwise a reason. Each
    // pixel row of the list's viewport is scanned, and the first pixel per row whose red exceeds
    // its blue by more than 60 marks that row as inked. The number of lines needed comes from
    // word-wrapping the hint text at the narrower of hint and list, less both margins; 100000 only
    // leaves the height unbounded. For example, with 3 lines at a line spacing of 17, the inked
    // rows must span at least 34 pixels.
    static QString hintProblem(TModListBody *b)
    {
        QLabel *hint = b->lbEmptyHint;
        if (hint->isHidden())
            return QStringLiteral("no hint");
        QWidget *list = b->dbgClass->viewport();
        const QImage shot = list->grab().toImage();
        int first = -1, last = -1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() - c.blue() > 60) { // the hint's brown
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
            }
        if (first < 0)
            return QStringLiteral("no hint painted");
        const QFontMetrics metrics(hint->font());
        const int width = qMin(hint->width(), list->width()) - 2 * hint->margin();
        const int lines = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, hint->text()).height()
                          / metrics.lineSpacing();
        if (lines < 3 || last - first < (lines - 1) * metrics.lineSpacing())
            return QStringLiteral("%1 lines needed, ink from %2 to %3").arg(lines).arg(first).arg(last);
        return {};
    }
private slots:
    void emptyVocabularyHintShownWhole()
    {
        QString modal = QStringLiteral("not shown");
        // The check runs while the modal screen is up, which is after it has read the classes and
        // been shown; expectModal then closes it.
        expectModal([&](QWidget *) { modal = hintProblem(commands->modList()->body); });
        commands->modList()->showModal();
        QVERIFY2(modal.isEmpty(), qPrintable(modal));

        TFrmFloatModList *floating = commands->floatList();
        // The floating window is reloaded before it is shown. It is then waited on until exposed,
        // and pending events are processed so that its narrow layout is settled before the grab.
        floating->body->reload();
        floating->show();
        QVERIFY(QTest::qWaitForWindowExposed(floating));
        QApplication::processEvents();
        const QString narrow = hintProblem(floating->body);
        floating->hide();
        QVERIFY2(narrow.isEmpty(), qPrintable(narrow));
    }

    void emptyVocabularyScreenShowsHowToStart()
    {
        TModListBody *b = body();
        b->reload();
        QCOMPARE(b->dbgClass->rowCount(), 0);
        QVERIFY(!b->lbEmptyHint->isHidden());
        // Without a class, adding a template or a term opens nothing.
        auto seen = expectModal();
        b->addTemplate();
        b->addTerm();
        QTest::qWait(20);
        QVERIFY(seen->isEmpty());

        auto editor = expectModal([](QWidget *w) {
            // The surrounding blanks are dropped before storing, so the table row shows the
            // trimmed name and the empty hint is hidden.
            w->findChild<QLineEdit *>(QStringLiteral("EdtName"))->setText(QStringLiteral(" 肺部 "));
            w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        b->addClass();
        QCOMPARE(*editor, QStringLiteral("FrmModClassEditor"));
        QCOMPARE(b->dbgClass->rowCount(), 1);
        QCOMPARE(b->dbgClass->item(0, 0)->text(), QStringLiteral("肺部"));
        QVERIFY(b->lbEmptyHint->isHidden());
        // Cancel changes nothing.
        auto cancelled = expectModal([](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("EdtName"))->setText(QStringLiteral("乙"));
        });
        b->addClass();
        QCOMPARE(*cancelled, QStringLiteral("FrmModClassEditor"));
        QCOMPARE(vocabulary::classes(db()).size(), 1);
    }

    void applyingReplacesTheReportSelections()
    {
        const int c = vocabulary::addClass(db(), QStringLiteral("肺部"));
        vocabulary::addTemplate(db(), {0, c, QStringLiteral("肺炎"), QStringLiteral("双肺纹理增多"),
                                       QStringLiteral("肺炎"), {}});
        vocabulary::addTerm(db(), c, QStringLiteral("未见异常"));
        panel->reCSSJ()->setPlainText(QStringLiteral("AB"));
        panel->reCSYJ()->setPlainText(QStringLiteral("CD"));
        // With the findings selected in full, the template's findings replace "AB" instead of
        // being inserted beside it.
        panel->reCSSJ()->selectAll();
        // Making the advice editor current is what sends the term applied below into the advice
        // text.
        panel->sbJianYiClick(); // the advice editor becomes current
        panel->reJianYi()->setPlainText(QStringLiteral("建议"));

        auto seen = expectModal([](QWidget *w) {
            auto *b = static_cast<TFrmModList *>(w)->body;
            // applyTemplate both fills the editors and accepts the screen, which showModal then
            // reports as Accepted.
            QVERIFY(b->applyTemplate()); // closes the screen with OK
        });
        QCOMPARE(commands->modList()->showModal(), int(QDialog::Accepted));
        QCOMPARE(*seen, QStringLiteral("FrmModList"));
        QCOMPARE(panel->reCSSJ()->toPlainText(), QStringLiteral("双肺纹理增多"));
        // The diagnosis editor's caret was at its start: the text goes in before "CD".
        QCOMPARE(panel->reCSYJ()->toPlainText(), QStringLiteral("肺炎CD"));

        QVERIFY(body()->applyTerm());
        QVERIFY(panel->reJianYi()->toPlainText().contains(QStringLiteral("未见异常")));
    }

    void vocabularyCommandFollowsTheRight()
    {
        // With the right withdrawn, neither run nor saveAsTemplate opens a screen, and no draft is
        // taken from the report.
        allowed = false;
        auto seen = expectModal();
        commands->run();
        commands->saveAsTemplate();
        QTest::qWait(20);
        QVERIFY(seen->isEmpty());
        QVERIFY(DraftModText.isEmpty());
        allowed = true;
        auto shown = expectModal();
        commands->run();
        QCOMPARE(*shown, QStringLiteral("FrmModList"));
    }

    void draftsAreHandedOverOnceAndCleared()
    {
        // The HTML paragraphs are saved as plain text with formatting dropped, and each line ends
        // in CRLF, giving the two-line draft checked below.
        panel->reCSSJ()->setHtml(QStringLiteral("<p><b>第一行</b></p><p>第二行</p>"));
        panel->reCSYJ()->setPlainText(QStringLiteral("诊断"));
        auto seen = expectModal();
        commands->saveAsTemplate();
        QCOMPARE(*seen, QStringLiteral("FrmModList"));
        // Closing the screen without a template leaves the drafts pending.
        QCOMPARE(DraftModText, QStringLiteral("第一行\r\n第二行\r\n"));
        QCOMPARE(DraftModZD, QStringLiteral("诊断\r\n"));

        // The next prepare and show replace the given old values with the pending drafts, turning
        // CRLF into plain line breaks, and empty both drafts. A second prepare therefore shows its
        // own values again.
        TFrmModEditor *editor = commands->templateEditor();
        editor->prepare(QStringLiteral("类"), QStringLiteral("旧"), QStringLiteral("旧所见"),
                        QStringLiteral("旧诊断"), {});
        editor->show();
        // The box keeps lines, not the line-break characters.
        QCOMPARE(editor->findings(), QStringLiteral("第一行\n第二行\n"));
        QCOMPARE(editor->diagnosis(), QStringLiteral("诊断\n"));
        QVERIFY(DraftModText.isEmpty() && DraftModZD.isEmpty());
        editor->hide();
        editor->prepare(QStringLiteral("类"), QStringLiteral("旧"), QStringLiteral("旧所见"),
                        QStringLiteral("旧诊断"), {});
        editor->show();
        QCOMPARE(editor->findings(), QStringLiteral("旧所见"));
        editor->hide();
    }

    void casePictureLifecycle_data()
    {
        QTest::addColumn<bool>("load");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("oldKept");
        QTest::addColumn<bool>("newKept");
        QTest::newRow("load, cancel") << true << false << false << true << false;
        QTest::newRow("load, OK") << true << false << true << false << true;
        QTest::newRow("delete, cancel") << false << true << false << true << false;
        QTest::newRow("delete, OK") << false << true << true << false << false;
        QTest::newRow("load, delete, OK") << true << true << true << false << false;
        QTest::newRow("load, delete, cancel") << true << true << false << true << false;
    }

    void casePictureLifecycle()
    {
        QFETCH(bool, load);
        QFETCH(bool, drop);
        QFETCH(bool, stored);
        QFETCH(bool, oldKept);
        QFETCH(bool, newKept);
        // Another template's picture carries the name a copy made now would take.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        const QString other = stamp + QStringLiteral(".jpg");
        QFile::copy(jpeg(QStringLiteral("o.jpg"), Qt::blue), picture(other));
        QFile::copy(jpeg(QStringLiteral("old.jpg"), Qt::green), picture(QStringLiteral("old.jpg")));

        TFrmModEditor &editor = *commands->templateEditor();
        editor.prepare(QStringLiteral("类"), QStringLiteral("名"), QStringLiteral("所见"),
                       QStringLiteral("诊断"), QStringLiteral("old.jpg"));
        QString copied;
        if (load) {
            QVERIFY(editor.loadPictureFrom(jpeg(QStringLiteral("new.jpg"), Qt::red)));
            copied = editor.photoFileName();
            QVERIFY(copied != other && copied != QStringLiteral("old.jpg"));
            QVERIFY(QFile::exists(picture(copied)));
        }
        if (drop)
            editor.dropPicture();
        // Loading and dropping only record intent; settlePictures decides which files stay. On OK
        // a replaced or dropped old picture goes and the new copy stays unless it was dropped,
        // while on cancel the old picture stays and any new copy goes.
        QVERIFY(QFile::exists(picture(QStringLiteral("old.jpg")))); // nothing goes before the end
        editor.settlePictures(stored);
        QCOMPARE(QFile::exists(picture(QStringLiteral("old.jpg"))), oldKept);
        if (load)
            QCOMPARE(QFile::exists(picture(copied)), newKept);
        QVERIFY(QFile::exists(picture(other)));
        QCOMPARE(QImage(picture(other)).pixelColor(5, 5).blue() > 200, true);
    }

    void enlargedPreviewFollowsTheMouse()
    {
        TFrmModEditor &editor = *commands->templateEditor();
        QImage big(700, 500, QImage::Format_RGB32);
        big.fill(Qt::red);
        big.save(picture(QStringLiteral("big.jpg")), "JPG");
        editor.prepare(QStringLiteral("类"), QStringLiteral("名"), QStringLiteral("所见"),
                       QStringLiteral("诊断"), QStringLiteral("big.jpg"));
        editor.show();
        // Hovering the thumbnail shows the preview panel at the picture's own 700x500 size. The
        // test then expects it to stay visible for the mouse at x 650 inside the panel and to hide
        // at x 600.
        QTest::mouseMove(editor.imgEPhoto, QPoint(5, 5));
        QVERIFY(editor.pnlPreView->isVisible());
        QCOMPARE(editor.pnlPreView->size(), QSize(700, 500));
        QTest::mouseMove(editor.pnlPreView, QPoint(650, 100));
        QVERIFY(editor.pnlPreView->isVisible());
        QTest::mouseMove(editor.pnlPreView, QPoint(600, 100));
        QVERIFY(!editor.pnlPreView->isVisible());
        // No picture, no preview.
        editor.dropPicture();
        QTest::mouseMove(editor.imgEPhoto, QPoint(8, 8));
        QVERIFY(!editor.pnlPreView->isVisible());
        editor.hide();
    }

    void failedPictureCopyIsReported()
    {
        TFrmModEditor &editor = *commands->templateEditor();
        // The picture folder is a file: nothing can be copied into it.
        const QString blocked = fixture->folder.file(QStringLiteral("blocked"));
        QFile f(blocked);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        editor.setPictureFolder(blocked);
        editor.prepare(QStringLiteral("类"), {}, {}, {}, {});
        QVERIFY(!editor.loadPictureFrom(jpeg(QStringLiteral("a.jpg"), Qt::red)));
        QVERIFY(editor.photoFileName().isEmpty());
        QCOMPARE(messages().shown.size(), 1);
        QCOMPARE(messages().shown.first().kind, Kind::Error);
    }

    void templateStoredThroughTheScreenWithItsPicture()
    {
        const int c = vocabulary::addClass(db(), QStringLiteral("肺部"));
        body()->reload();
        const QString source = jpeg(QStringLiteral("case.jpg"), Qt::red);
        // The editor opens with the class chosen in the reloaded body. The template is stored with
        // its trimmed name, and its picture is copied into the picture folder; the list then shows
        // one template row.
        auto seen = expectModal([source](QWidget *w) {
            auto *e = static_cast<TFrmModEditor *>(w);
            e->EdtModName->setText(QStringLiteral(" 肺炎 "));
            e->mmCSSJ->setPlainText(QStringLiteral("所见"));
            e->mmCSYJ->setPlainText(QStringLiteral("诊断"));
            QVERIFY(e->loadPictureFrom(source));
            e->btnOK->click();
        });
        body()->addTemplate();
        QCOMPARE(*seen, QStringLiteral("FrmModEditor"));
        const QList<VocabularyTemplate> stored = vocabulary::templates(db(), c);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().name, QStringLiteral("肺炎"));
        QVERIFY(QFile::exists(picture(stored.first().photo)));
        QCOMPARE(body()->dbgMod->rowCount(), 1);
    }
};

QTEST_MAIN(TestVocabScreens)
#include "tst_vocab_screens.moc"
