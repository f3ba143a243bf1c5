/*
 * Shows the change log of one examination's report. LoadReportChangeLog reads the rows, and
 * ShowReportChangeLog decides whether to open the screen at all. setRows fills the two-column grid
 * with each row's user and time and keeps the whole result set. Moving the grid's current cell
 * calls showRow, which loads that row's stored cssj and csyj texts from the kept set into the two
 * read-only editors.
 */
#include "workstation/records/UPatientInfoChgLog.h"

#include "common/Helpers.h"
#include "common/ReportText.h"
#include "platform/sql/Database.h"
#include "platform/sql/SqlError.h"
#include "platform/ui/WinColor.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Passed through colorFromWinColor to give the grid header background.
constexpr qint64 HeaderColour = 15979463;
// Passed through colorFromWinColor to give the background of every second grid row.
constexpr qint64 EvenRowColour = 15658734;

} // namespace

TFrmPatientInfoChgLog::TFrmPatientInfoChgLog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPatientInfoChgLog"));
    setWindowTitle(QStringLiteral("患者诊断报告修改记录"));

    auto *left = new QGroupBox(QStringLiteral("修改记录(&L)"), this);
    DBG1 = new QTableWidget(0, 2, left);
    DBG1->setObjectName(QStringLiteral("DBG1"));
    DBG1->setHorizontalHeaderLabels({QStringLiteral("修改人"), QStringLiteral("修改时间")});
    DBG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG1->verticalHeader()->hide();
    DBG1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBG1->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: %1; }")
            .arg(ui::colorFromWinColor(HeaderColour).name()));
    DBG1->setColumnWidth(0, 90);
    DBG1->setColumnWidth(1, 150);
    sbExit = new QPushButton(QStringLiteral("关闭退出(&X)"), left);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    connect(sbExit, &QPushButton::clicked, this, &QDialog::reject);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(DBG1);
    leftLayout->addWidget(sbExit);

    auto *right = new QGroupBox(QStringLiteral("修改前内容"), this);
    reCSSJ = new QTextEdit(right);
    reCSSJ->setObjectName(QStringLiteral("reCSSJ"));
    reCSYJ = new QTextEdit(right);
    reCSYJ->setObjectName(QStringLiteral("reCSYJ"));
    for (QTextEdit *editor : {reCSSJ, reCSYJ}) {
        editor->setReadOnly(true);
        editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(reCSSJ);
    rightLayout->addWidget(reCSYJ);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(left, 0);
    layout->addWidget(right, 1);
    left->setFixedWidth(280);
    setFixedSize(820, 520);

    // The current cell drives the editors. The row is -1 when no cell is current, and showRow
    // ignores it.
    connect(DBG1, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showRow(row); });
}

void TFrmPatientInfoChgLog::setRows(const sql::ResultSet &rows)
{
    // The result set is kept so that showRow can read the texts the grid does not display.
    m_rows = rows;
    DBG1->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells{rows.value(r, QStringLiteral("UserName")).toString(),
                                rows.value(r, QStringLiteral("ChgTime")).toString()};
        for (int c = 0; c < 2; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every second record stands out, so long lists stay readable.
            if (r % 2 == 1)
                item->setBackground(ui::colorFromWinColor(EvenRowColour));
            DBG1->setItem(r, c, item);
        }
    }
    if (rows.isEmpty()) {
        // With no rows the editors are cleared, so texts from an earlier set do not remain.
        reCSSJ->clear();
        reCSYJ->clear();
    } else {
        // Selecting row 0 does not emit currentCellChanged when that cell was already current, so
        // the first row's texts are also loaded directly.
        DBG1->setCurrentCell(0, 0);
        showRow(0);
    }
}

int TFrmPatientInfoChgLog::rowCount() const
{
    return m_rows.size();
}

void TFrmPatientInfoChgLog::showRow(int row)
{
    // Out-of-range rows, including the -1 of a cleared selection, leave the editors as they are.
    if (row < 0 || row >= m_rows.size())
        return;
    LoadStoredRichText(reCSSJ, m_rows.value(row, QStringLiteral("cssj")).toString());
    LoadStoredRichText(reCSYJ, m_rows.value(row, QStringLiteral("csyj")).toString());
}

void TFrmPatientInfoChgLog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && favorIME)
        ActivateFavorIME(favorIME());
}

sql::ResultSet LoadReportChangeLog(sql::Database &db, const QString &jcbh)
{
    // rowid breaks ties between changes with the same ChgTime, putting the later-inserted row
    // first.
    return db.select(QStringLiteral("SELECT UserName, ChgTime, cssj, csyj FROM PatientInfoChgLog "
                                    "WHERE jcbh = ? ORDER BY ChgTime DESC, rowid DESC"),
                     {jcbh});
}

void ShowReportChangeLog(sql::Database &db, const QString &jcbh,
                         const std::function<void(TFrmPatientInfoChgLog &)> &run,
                         const std::function<QString()> &favorIME)
{
    if (jcbh.isEmpty())
        return;
    sql::ResultSet rows;
    // failed tells a read error apart from an empty log. Only a successful, empty result stops
    // with the message.
    bool failed = false;
    try {
        rows = LoadReportChangeLog(db, jcbh);
    } catch (const sql::SqlError &) {
        // The screen still opens, with an empty list, as when the log cannot be read.
        failed = true;
    }
    if (!failed && rows.isEmpty()) {
        ShowInfo(QStringLiteral("该患者的诊断报告尚无修改记录！"));
        return;
    }
    // The screen lives on this stack frame, and run receives it by reference, so the hook must
    // finish with it before returning.
    TFrmPatientInfoChgLog screen;
    screen.favorIME = favorIME;
    screen.setRows(rows);
    // Without a hook the screen is shown modally with exec.
    if (run)
        run(screen);
    else
        screen.exec();
}
