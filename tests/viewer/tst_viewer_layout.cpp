// The viewer's window, maximised on a 1280 × 1024 screen of an X server without a window manager
// (no frames): the command bar keeps its width whichever group is open, the About box shows its
// title whole, the dialogs sit in the middle of the window, the entry fields have the
// workstation's entry handlers, the patient panel's lists show their values dark, and the detail
// screen draws all its disabled lists alike.

#include "common/MultiValuePicker.h"
#include "common/UAbout.h"
#include "common/UPatientInfo.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/GradientPanel.h"
#include "tests/support/ModalHelper.h"
#include "tests/support/OffscreenScreen.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/UExamCDDesc.h"

#include <QDateEdit>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

using testing::ViewerFixture;

namespace {

// The viewer as the program starts it: maximised over the work area, shown.
TFrmMain &startShown(ViewerFixture &f)
{
    f.addStandardExams();
    TFrmMain &w = f.start(false);
    w.setGeometry(w.screen()->availableGeometry());
    w.showMaximized();
    if (!QTest::qWaitForWindowExposed(&w))
        qWarning("viewer window not exposed");
    w.FormShow();
    QCoreApplication::processEvents();
    return w;
}

QString offText(const QWidget *d, const QPoint &off)
{
    return QStringLiteral("%1 is %2,%3 off").arg(d->windowTitle()).arg(off.x()).arg(off.y());
}

} // namespace

class TestViewerLayout : public QObject
{
    Q_OBJECT

private slots:
    // Opening another group neither widens the command bar nor moves the window's body.
    void commandBarKeepsItsWidth()
    {
        ViewerFixture f;
        TFrmMain &w = startShown(f);
        ui::CommandBar *bar = w.mobMenu;
        bar->openGroup(0);
        QCoreApplication::processEvents();
        const int width = bar->width();
        const int body = w.xppnlInfo->mapTo(&w, QPoint(0, 0)).x();
        for (int g = 0; g < bar->groupCount(); ++g) {
            bar->openGroup(g);
            QCoreApplication::processEvents();
            QCOMPARE(bar->width(), width);
            QCOMPARE(w.xppnlInfo->mapTo(&w, QPoint(0, 0)).x(), body);
            for (QToolButton *b : bar->buttons(g))
                QVERIFY2(b->isHidden() || b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        }
    }

    // The About box shows the viewer's long title whole, and the contacts.
    void aboutTitleWhole()
    {
        ViewerFixture f;
        TFrmMain &w = startShown(f);
        bool seen = false;
        testing::OnNextModal([&](QDialog *d) {
            auto *about = qobject_cast<TFrmAbout *>(d);
            QVERIFY(about);
            seen = true;
            QVERIFY(about->Label1->text().startsWith(QStringLiteral("HarvelCorvalen工作站光盘浏览 V")));
            QVERIFY2(about->Label1->width() >= about->Label1->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 of %2 px").arg(about->Label1->width())
                                    .arg(about->Label1->sizeHint().width())));
            QVERIFY(about->rect().contains(QRect(about->Label1->pos(), about->Label1->size())));
            QVERIFY(about->Label5->isVisible() && about->Label6->isVisible());
        });
        w.mxbAbout->click();
        QTRY_VERIFY(seen);
    }

    // Each dialog is centred over the maximised window (Qt's own placement guesses a title bar
    // and puts them 40 pixels too high), at a size the user cannot change.
    void dialogsCentredOverTheWindow_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("CD description") << "description";
        QTest::newRow("workload statistics") << "mxbGZLTJ";
        QTest::newRow("detail screen") << "sbDetailInfo";
        QTest::newRow("about") << "mxbAbout";
    }
    void dialogsCentredOverTheWindow()
    {
        QFETCH(QString, screen);
        ViewerFixture f;
        TFrmMain &w = startShown(f);
        bool seen = false;
        testing::OnNextModal([&](QDialog *d) {
            seen = true;
            const QPoint off = d->frameGeometry().center() - w.frameGeometry().center();
            QVERIFY2(off.manhattanLength() <= 2, qPrintable(offText(d, off)));
            QCOMPARE(d->minimumSize(), d->maximumSize());
        });
        if (screen == QLatin1String("description")) {
            TFrmExamCDDesc description(&w);
            description.exec();
        } else {
            w.findChild<QToolButton *>(screen)->click();
        }
        QTRY_VERIFY(seen);
    }

    // The read-only fields take the information colour while they have the focus and white
    // after; Enter and Down move on to the next field (the disabled lists are passed over).
    void entryFieldsStepAndShowTheFocus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("number, Enter") << "edtZYH" << int(Qt::Key_Return) << "EdtXM";
        QTest::newRow("name, Down, over sex") << "EdtXM" << int(Qt::Key_Down) << "EdtNl";
        QTest::newRow("age, keypad Enter, over three lists") << "EdtNl" << int(Qt::Key_Enter) << "EdtJCBH";
        QTest::newRow("bed, Enter, over a list") << "EdtCWH" << int(Qt::Key_Return) << "EdtJCYS";
    }
    void entryFieldsStepAndShowTheFocus()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        ViewerFixture f;
        TFrmMain &w = startShown(f);
        w.activateWindow();
        auto *start = w.findChild<QLineEdit *>(from);
        auto *next = w.findChild<QLineEdit *>(to);
        QVERIFY(start && next);
        start->setFocus();
        QTRY_VERIFY(start->hasFocus());
        QCOMPARE(start->palette().color(QPalette::Base), ui::EntryFocusColour());
        QTest::keyClick(start, Qt::Key(key));
        QTRY_VERIFY(next->hasFocus());
        QCOMPARE(start->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(next->palette().color(QPalette::Base), ui::EntryFocusColour());
        // As painted: the field with the focus shows the colour.
        const QImage shot = next->grab().toImage();
        QCOMPARE(shot.pixelColor(next->width() - 6, next->height() / 2), ui::EntryFocusColour());
    }

    // The patient panel's disabled lists and date show their values as dark as the fields' text:
    // they show data, not a greyed-out choice.
    void patientPanelListsShowTheirValuesDark()
    {
        ViewerFixture f;
        TFrmMain &w = startShown(f);
        QCOMPARE(w.cmbXB->currentText(), QStringLiteral("女"));
        QVERIFY(!w.cmbXB->isEnabled() && !w.dtpJCRQ->isEnabled());
        const QImage shot = w.grab().toImage();
        // The darkest pixel of the widget's left half, where its text is.
        const auto darkest = [&](QWidget *control) {
            const QPoint at = control->mapTo(&w, QPoint(0, 0));
            int lightness = 255;
            for (int y = 4; y < control->height() - 4; ++y)
                for (int x = 4; x < control->width() / 2; ++x)
                    lightness = std::min(lightness, shot.pixelColor(at + QPoint(x, y)).lightness());
            return lightness;
        };
        const int fieldText = darkest(w.EdtXM);
        QVERIFY(fieldText < 60);
        for (QWidget *control : std::initializer_list<QWidget *>{w.cmbXB, w.cmbNLDW, w.dtpJCRQ})
            QVERIFY2(darkest(control) <= fieldText + 20,
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(control->objectName())
                                    .arg(darkest(control)).arg(fieldText)));
    }

    // In the read-only detail screen every disabled list (fixed lists, pick lists with their field,
    // dates) is drawn as the editable ones are: the same background and a greyed arrow.
    void detailScreenDrawsDisabledListsAlike()
    {
        ViewerFixture f;
        TFrmMain &w = startShown(f);
        bool seen = false;
        testing::OnNextModal([&](QDialog *d) {
            seen = true;
            QCoreApplication::processEvents();
            const QImage shot = d->grab().toImage();
            // The field's background at the right end of its text area, and the darkest pixel of
            // the arrow's button.
            struct Look
            {
                QColor background;
                int arrow = 255;
            };
            const auto look = [&](QWidget *control) {
                QComboBox *combo = qobject_cast<QComboBox *>(control);
                if (auto *picker = qobject_cast<MultiValuePicker *>(control))
                    combo = picker->picker();
                QRect arrow(control->width() - 18, 4, 14, control->height() - 8);
                if (combo) {
                    QStyleOptionComboBox option;
                    option.initFrom(combo);
                    option.rect = combo->rect();
                    option.editable = combo->isEditable();
                    arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxArrow, combo);
                }
                const QPoint at = control->mapTo(d, QPoint(0, 0));
                Look l;
                l.background = shot.pixelColor(at + QPoint(arrow.left() - 6, control->height() / 2));
                for (int y = arrow.top(); y <= arrow.bottom(); ++y)
                    for (int x = arrow.left(); x <= arrow.right(); ++x)
                        l.arrow = std::min(l.arrow, shot.pixelColor(at + QPoint(x, y)).lightness());
                return l;
            };
            QWidget *reference = d->findChild<QComboBox *>(QStringLiteral("cmbJCS"));
            QVERIFY(reference && !reference->isEnabled());
            const Look expected = look(reference);
            const QStringList lists = {QStringLiteral("cmbXB"), QStringLiteral("cmbNLDW"),
                                       QStringLiteral("cmbZB"), QStringLiteral("cmbFB"),
                                       QStringLiteral("cmbChuZhen"), QStringLiteral("cmbSQKS"),
                                       QStringLiteral("EdtLCZD"), QStringLiteral("EdtJCXM"),
                                       QStringLiteral("EdtJCYS"), QStringLiteral("dtpJCRQ")};
            for (const QString &name : lists) {
                QWidget *control = d->findChild<QWidget *>(name);
                QVERIFY2(control, qPrintable(name));
                if (auto *edit = qobject_cast<QLineEdit *>(control))
                    control = edit->parentWidget(); // a pick list's field: the picker it lies on
                const Look seenLook = look(control);
                QVERIFY2(qAbs(seenLook.background.lightness() - expected.background.lightness()) <= 6,
                         qPrintable(QStringLiteral("%1 background %2, disabled lists %3").arg(name)
                                        .arg(seenLook.background.name(), expected.background.name())));
                QVERIFY2(qAbs(seenLook.arrow - expected.arrow) <= 40,
                         qPrintable(QStringLiteral("%1 arrow %2, disabled lists %3").arg(name)
                                        .arg(seenLook.arrow).arg(expected.arrow)));
            }
            // The lists' values stay as dark as an edit's text.
            auto *sex = d->findChild<QComboBox *>(QStringLiteral("cmbXB"));
            QCOMPARE(sex->currentText(), QStringLiteral("女"));
            QCOMPARE(sex->palette().color(QPalette::Disabled, QPalette::Text),
                     sex->palette().color(QPalette::Active, QPalette::Text));
        });
        w.sbDetailInfo->click();
        QTRY_VERIFY(seen);
    }
};

TARNIX_TEST_MAIN_ON_SCREEN(TestViewerLayout, 1280, 1024)
#include "tst_viewer_layout.moc"
