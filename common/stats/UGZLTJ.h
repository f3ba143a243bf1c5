#pragma once

#include "common/stats/WorkloadStats.h"

#include <QDialog>
#include <QMargins>

#include <functional>

class QChartView;
class QComboBox;
class QDateEdit;
class QGraphicsSimpleTextItem;
class QPushButton;
class QTabWidget;
class QTableWidget;
namespace sql {
class Database;
}

// How the two programs differ on the screen: the viewer counts bookings too, offers nine
// groupings, shows only the grid and prints one layout.
struct WorkloadScreenOptions
{
    bool viewer = false;
    // The favourite input method to switch to when the screen is activated (none: no switch).
    std::function<QString()> favorIME;
    // The save dialog of the export; returns the chosen path or an empty text.
    std::function<QString(const QString &proposedName)> chooseExportFile;
};

// "工作量统计查询": workloads of a date range by one grouping, as a grid and (workstation) as bar
// and pie charts, printed through the workload templates and exported as tab-separated text.
class TFrmGZLTJ final : public QDialog
{
    Q_OBJECT
public:
    TFrmGZLTJ(sql::Database &db, WorkloadScreenOptions options, QWidget *parent = nullptr);

    QDateEdit *dtpStartDate = nullptr, *dtpEndDate = nullptr;
    QComboBox *scmbSearchBy = nullptr;
    QPushButton *sbSearch = nullptr, *sbExit = nullptr;
    QPushButton *sbExport = nullptr, *sbPrint = nullptr, *sbPrint2 = nullptr;
    QTabWidget *xpPC1 = nullptr;
    QTableWidget *DBG1 = nullptr;
    QChartView *DBChart1 = nullptr, *DBChart2 = nullptr;

    bool hasResult() const { return m_hasResult; }
    const sql::ResultSet &result() const { return m_rows; }

public slots:
    void sbSearchClick();
    // tag 1: bar layout, 2: pie layout.
    void sbPrintClick(int tag);
    void sbExportClick();

protected:
    void changeEvent(QEvent *event) override;

private:
    // Gives a workstation database that lacks it the index the counts read.
    void ensureIndex();
    void fillGrid();
    void fillCharts();
    void fillChartsWhenShown();
    // Writes each bar's name under it, slanted and shortened when the names do not fit side by
    // side, and keeps room for them below the bars.
    void placeBarLabels();

    sql::Database &m_db;
    WorkloadScreenOptions m_options;
    bool m_hasResult = false;
    bool m_indexChecked = false;
    bool m_chartsFilled = false;
    sql::ResultSet m_rows;
    // The bar chart's names, one a bar, blank ones included; the category axis keeps only
    // distinct names, so it carries the row numbers and these are written under the bars.
    QStringList m_barNames;
    QList<QGraphicsSimpleTextItem *> m_barLabels;
    QMargins m_barMargins;
    // What printing and export describe: the query shown, not the pickers as they stand now.
    QDate m_shownStart, m_shownEnd;
    QString m_shownCaption;
};
