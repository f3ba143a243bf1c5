// The workload statistics on a main database of 100,000 examinations with report texts (rows of
// about 3.3 KB): one query of the screen (the counts, the grid and the charts filled) against
// one GROUP BY over the same rows; the index the counts read, made once on a database that
// lacks it; and the statistics print over the largest result (one row a day), laid out and
// written as PDF.
#include "AnchorRatio.h"
#include "BenchMain.h"
#include "ClinicDatabase.h"

#include "common/stats/UGZLTJ.h"
#include "common/stats/WorkloadStats.h"
#include "common/templates/StarterTemplates.h"
#include "platform/report/ReportPreparer.h"
#include "platform/report/ReportRenderer.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <memory>

namespace {

constexpr int Examinations = 100000;
constexpr int PerDay = 100;

struct Fixture
{
    QTemporaryDir dir;
    sql::Database db;
    ClinicDatabase clinic{db, dir.filePath(QStringLiteral("DATA.qvd")), Examinations, PerDay, 9};
    TFrmGZLTJ screen{db, {}};

    Fixture()
    {
        screen.dtpStartDate->setDate(clinic.first);
        screen.dtpEndDate->setDate(QDate::currentDate());
    }
};

// Made once the application exists and freed before it goes, as it holds a widget.
std::unique_ptr<Fixture> shared;

// The least work that gives the same counts: the GROUP BY alone over the index the counts read
// (named, as the database's planner would otherwise read the rows for some groupings), every
// result row stepped through.
void groupByAlone(sql::Database &db, int grouping, const QDate &start, const QDate &end)
{
    const QByteArray sql =
        QStringLiteral("SELECT %1, count(*), sum(ysk), sum(sjk) FROM PatientInfo INDEXED BY %2 "
                       "WHERE jcsj >= ? AND jcsj < ? GROUP BY %1")
            .arg(QString::fromUtf8(WorkloadGroupings[grouping].expression),
                 QString::fromLatin1(WorkloadIndexName))
            .toUtf8();
    const QByteArray from = start.toString(Qt::ISODate).toUtf8();
    const QByteArray to = end.addDays(1).toString(Qt::ISODate).toUtf8();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, from.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, to.constData(), -1, SQLITE_TRANSIENT);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows += sqlite3_column_int(statement, 1) > 0;
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(rows);
}

// One query as the user runs it: the grouping chosen, "开始查询" pressed.
void BM_WorkloadQuery(benchmark::State &state)
{
    Fixture &f = *shared;
    const int grouping = int(state.range(0));
    f.screen.scmbSearchBy->setCurrentIndex(grouping);
    RunAgainstAnchor(
        state, [&] { f.screen.sbSearchClick(); },
        [&] { groupByAlone(f.db, grouping, f.clinic.first, QDate::currentDate()); });
    state.counters["rows"] = f.screen.result().size();
    state.SetLabel(QString::fromUtf8(WorkloadGroupings[grouping].caption).toStdString());
}
BENCHMARK(BM_WorkloadQuery)->Arg(0)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

// What a database made before the index existed pays once, at its first query.
void BM_WorkloadIndexOnce(benchmark::State &state)
{
    Fixture &f = *shared;
    for (auto _ : state) {
        state.PauseTiming();
        f.db.execute(QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(WorkloadIndexName));
        state.ResumeTiming();
        EnsureWorkloadIndex(f.db.path(), DBPasswordBytes());
    }
}
BENCHMARK(BM_WorkloadIndexOnce)->Unit(benchmark::kMillisecond)->Iterations(2);

// The print of the largest result of a query over every examination: one row a day.
void BM_WorkloadPrint(benchmark::State &state)
{
    Fixture &f = *shared;
    WorkloadQuery q;
    q.start = f.clinic.first;
    q.end = QDate::currentDate();
    q.grouping = 5; // 检查日期
    const sql::ResultSet rows = RunWorkloadQuery(f.db, q);
    report::ReportTemplate tpl = starter::workloadReport(report::PaperSize::A4, report::ChartKind::Bar);
    int pages = 0;
    double layoutMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const report::PreparedReport prepared = report::prepareReport(tpl, rows);
        layoutMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        report::writePdf(out, prepared, QStringLiteral("工作量统计报表A4"));
        pages = prepared.pageCount();
    }
    state.counters["rows"] = rows.size();
    state.counters["pages"] = pages;
    state.counters["layout_ms"] = state.iterations() ? layoutMs / double(state.iterations()) : 0;
}
BENCHMARK(BM_WorkloadPrint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(
        argc, argv, [] { shared = std::make_unique<Fixture>(); }, [] { shared.reset(); });
}
