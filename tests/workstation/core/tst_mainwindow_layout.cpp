// The main window at its fixed width of 1016 pixels and on a wider screen: every entry field holds
// what is typed into it, the fields grow with the window, and the symbol column shows all of its
// buttons. Set TARNIX_SHOTS to a folder to keep a picture of each size.

#include "platform/ui/GradientPanel.h"
#include "tests/support/FakeMessageService.h"
#include "tests/support/TestFolder.h"
#include "workstation/core/MainSettings.h"
#include "workstation/core/UDMMain.h"
#include "workstation/core/UMain.h"
#include "workstation/records/EntryPanel.h"
#include "workstation/reports/UReportPanel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// The width a text needs in a line edit: its advance plus the edit's frame and text margins.
int neededWidth(const QWidget *w, const QString &text)
{
    return w->fontMetrics().horizontalAdvance(text) + 10;
}

// The part of the control that shows text: the edit of an editable combo box or a date picker.
const QWidget *textPart(const QWidget *w)
{
    if (auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->lineEdit())
        return combo->lineEdit();
    if (qobject_cast<const QDateEdit *>(w))
        return w->findChild<QLineEdit *>();
    return w;
}

struct MainWindowAt
{
    testing::TestAppFolder folder;
    testing::ScopedServices services;
    std::unique_ptr<TDMMain> dm;
    std::unique_ptr<TFrmMain> main;

    explicit MainWindowAt(QSize size)
    {
        folder.createBlankDatabase();
        dm = std::make_unique<TDMMain>();
        dm->DataModuleCreate();
        main = std::make_unique<TFrmMain>();
        main->setWindowState(Qt::WindowNoState);
        main->setMinimumSize(0, 0);
        main->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        main->setFixedSize(size);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QCoreApplication::processEvents();
        if (qEnvironmentVariableIsSet("TARNIX_SHOTS"))
            main->grab().save(QDir(qEnvironmentVariable("TARNIX_SHOTS"))
                                  .filePath(QStringLiteral("mainwindow_%1.png").arg(size.width())));
    }
    QWidget *field(const char *name) const
    {
        return main->entryPanel->findChild<QWidget *>(QString::fromLatin1(name));
    }
};

// The window as it is placed at its fixed width on a 1280 × 1024 screen (less its title bar).
const QSize FixedSize(MainDesignWidth,
                      PlaceMainWindow(QSize(1280, 1024), 1024, QString(), QString()).frameHeight - 30);
const QSize WideSize(1600, 1000);

} // namespace

class TestMainWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void entryFieldsHoldTheirContent_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("content");
        QTest::newRow("visit kind") << "cmbZB" << QStringLiteral("住院");
        QTest::newRow("number of 15") << "edtZYH" << QStringLiteral("123456789012345");
        QTest::newRow("name of 10") << "EdtXM" << QStringLiteral("欧阳慕容司马上官诸葛");
        QTest::newRow("sex") << "cmbXB" << QStringLiteral("其他");
        QTest::newRow("age") << "EdtNl" << QStringLiteral("100");
        QTest::newRow("age unit") << "cmbNLDW" << QStringLiteral("岁");
        QTest::newRow("fee category") << "cmbFB" << QStringLiteral("新农合");
        QTest::newRow("date") << "dtpJCRQ" << QStringLiteral("2024-12-28");
        QTest::newRow("examination number") << "EdtJCBH" << QStringLiteral("20241228-000001");
        QTest::newRow("department") << "cmbSQKS" << QStringLiteral("心血管内科");
        QTest::newRow("requesting doctor") << "cmbSQYS" << QStringLiteral("欧阳明华");
        QTest::newRow("bed") << "EdtCWH" << QStringLiteral("12-305");
        QTest::newRow("examining doctor") << "EdtJCYS" << QStringLiteral("欧阳明华");
        QTest::newRow("examination items") << "EdtJCXM" << QStringLiteral("甲状腺，乳腺，颈部");
        QTest::newRow("clinical diagnosis") << "EdtLCZD" << QStringLiteral("乳腺增生，甲状腺结节");
    }
    void entryFieldsHoldTheirContent()
    {
        QFETCH(QString, field);
        QFETCH(QString, content);
        MainWindowAt at(FixedSize);
        const QWidget *w = at.field(field.toLatin1().constData());
        QVERIFY2(w, qPrintable(field));
        const QWidget *text = textPart(w);
        QVERIFY(text);
        QVERIFY2(text->width() >= neededWidth(text, content),
                 qPrintable(QStringLiteral("%1 is %2 px, needs %3").arg(field).arg(text->width()).arg(neededWidth(text, content))));
    }

    // Labels keep their whole text, and a wider window gives the text fields more room.
    void labelsWholeAndFieldsGrow()
    {
        QMap<QString, int> fixedWidths;
        const QStringList growing = {QStringLiteral("EdtXM"), QStringLiteral("EdtJCYS"),
                                     QStringLiteral("EdtLCZD"), QStringLiteral("EdtJCXM")};
        for (const QSize &size : {FixedSize, WideSize}) {
            MainWindowAt at(size);
            for (const QLabel *label : at.main->entryPanel->findChildren<QLabel *>())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            for (const QString &name : growing) {
                const int width = at.field(name.toLatin1().constData())->width();
                if (size == FixedSize)
                    fixedWidths[name] = width;
                else
                    QVERIFY2(width > fixedWidths.value(name) + 40, qPrintable(name));
            }
            // The exit button stays on the panel.
            QVERIFY(at.main->sbExit->isVisible());
            QVERIFY(at.main->xppnlInfo->rect().contains(at.main->sbExit->geometry().translated(
                at.main->sbExit->parentWidget()->mapTo(at.main->xppnlInfo, QPoint(0, 0)))));
        }
    }

    // The blank and the eighteen symbols all show beside the editors without scrolling.
    void symbolColumnShowsEverySymbol()
    {
        MainWindowAt at(FixedSize);
        const QStringList symbols = {QStringLiteral("空格"), QStringLiteral("、"), QStringLiteral("，"),
                                     QStringLiteral("；"),   QStringLiteral("。"), QStringLiteral("×"),
                                     QStringLiteral("cm"),   QStringLiteral("mm"), QStringLiteral("—"),
                                     QStringLiteral("▲"),    QStringLiteral("≈"),  QStringLiteral("Ⅰ"),
                                     QStringLiteral("Ⅱ"),    QStringLiteral("Ⅲ"),  QStringLiteral("Ⅳ"),
                                     QStringLiteral("°"),    QStringLiteral("◆"),  QStringLiteral("↑"),
                                     QStringLiteral("↓")};
        QWidget *column = at.main->reportPanel->findChild<QWidget *>(QStringLiteral("xpPnlFHL"));
        QVERIFY(column);
        QStringList seen;
        for (QToolButton *b : column->findChildren<QToolButton *>()) {
            // Wholly inside the visible part of the report area.
            const QRect inWindow(b->mapTo(at.main.get(), QPoint(0, 0)), b->size());
            const QRect area(at.main->Panel2->mapTo(at.main.get(), QPoint(0, 0)), at.main->Panel2->size());
            if (b->isVisible() && area.contains(inWindow)
                && b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 4)
                seen << b->text();
        }
        for (const QString &s : symbols)
            QVERIFY2(seen.contains(s), qPrintable(s));
    }
};

QTEST_MAIN(TestMainWindowLayout)
#include "tst_mainwindow_layout.moc"
