// The search screen on a main database of 100,000 examinations: a search by criteria and the
// grid filled with its first screen of rows, a name search that must look at every name, a
// search on the report texts (from the texts held in memory, and from the database as without
// them), and scrolling the whole result without holding every row.
// Leaves out: drawing the grid on a screen, the thumbnails of the lower pages and the time the
// worker thread takes to read the texts into memory at the first showing.
#include "BenchMain.h"
#include "ClinicDatabase.h"

#include "common/ReportTextIndex.h"
#include "common/SearchQuery.h"
#include "common/SearchResultModel.h"
#include "platform/sql/Database.h"

#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Examinations = 100000;
constexpr int PerDay = 100;

struct Fixture
{
    Fixture()
    {
        path = dir.filePath(QStringLiteral("DATA.qvd"));
        first = ClinicDatabase(db, path, Examinations, PerDay).first;
        waitForTexts(texts);
        model.setDatabase(&db);
        model.setReportTextIndex(&texts);
        view.setModel(&model);
        view.resize(1016, 400);
        view.show();
    }

    // A search as the screen runs it: the statement, the result, the grid's visible rows painted.
    void searchAndFill(const SearchStatement &statement)
    {
        model.open(statement);
        view.scrollToTop();
        QCoreApplication::processEvents();
        view.viewport()->grab();
    }

    static void waitForTexts(ReportTextIndex &index)
    {
        index.prepare();
        while (!index.refresh())
            QThread::msleep(5);
    }

    QTemporaryDir dir;
    QString path;
    QDate first;
    sql::Database db;
    ReportTextIndex texts{db, DBPasswordBytes()};
    SearchResultModel model;
    QTableView view;
};

// Made once the application exists and freed before it goes, as it holds a widget.
std::unique_ptr<Fixture> shared;

Fixture &fixture()
{
    if (!shared)
        shared = std::make_unique<Fixture>();
    return *shared;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

void runSearch(benchmark::State &state, const SearchStatement &statement)
{
    Fixture &f = fixture();
    for (auto _ : state)
        f.searchAndFill(statement);
    state.counters["rows"] = f.model.size();
}

void BM_SearchEveryExamination(benchmark::State &state)
{
    runSearch(state, SearchQuery::AllExaminations());
}
BENCHMARK(BM_SearchEveryExamination)->Unit(benchmark::kMillisecond);

void BM_SearchByCriteria(benchmark::State &state)
{
    Fixture &f = fixture();
    SearchCriteria c;
    c.startDate = f.first.addDays(200);
    c.endDate = f.first.addDays(600);
    c.xb = QStringLiteral("女");
    c.sqks = QStringLiteral("乳腺外科");
    c.jcys = QStringLiteral("李");
    c.byAge = true;
    c.ageLow = QStringLiteral("30");
    c.ageHigh = QStringLiteral("60");
    c.ageUnit = QStringLiteral("岁");
    const SearchStatement statement = SearchQuery::FromCriteria(c);
    runSearch(state, statement);
}
BENCHMARK(BM_SearchByCriteria)->Unit(benchmark::kMillisecond);

void BM_SearchByPeriodMonth(benchmark::State &state)
{
    runSearch(state, SearchQuery::ForPeriod(SearchQuery::Period::Month, QDate::currentDate()));
}
BENCHMARK(BM_SearchByPeriodMonth)->Unit(benchmark::kMillisecond);

SearchStatement findingsSearch()
{
    SearchCriteria c;
    c.cssj = QStringLiteral("异常热区");
    return SearchQuery::FromCriteria(c);
}

void BM_SearchByFindingsText(benchmark::State &state)
{
    runSearch(state, findingsSearch());
    state.counters["from_memory"] = fixture().model.textsFromMemory();
}
BENCHMARK(BM_SearchByFindingsText)->Unit(benchmark::kMillisecond);

// A "%" and a "_" typed into both texts: every text goes through the full LIKE matcher.
void BM_SearchByTextsWithWildcards(benchmark::State &state)
{
    SearchCriteria c;
    c.cssj = QStringLiteral("血管%异常_区");
    c.csyj = QStringLiteral("明显%热");
    runSearch(state, SearchQuery::FromCriteria(c));
    state.counters["from_memory"] = fixture().model.textsFromMemory();
}
BENCHMARK(BM_SearchByTextsWithWildcards)->Unit(benchmark::kMillisecond);

// The same search on the database, as while the texts are still being read.
void BM_SearchByFindingsTextInDatabase(benchmark::State &state)
{
    Fixture &f = fixture();
    f.model.setReportTextIndex(nullptr);
    runSearch(state, findingsSearch());
    state.counters["from_memory"] = f.model.textsFromMemory();
    f.model.setReportTextIndex(&f.texts);
}
BENCHMARK(BM_SearchByFindingsTextInDatabase)->Unit(benchmark::kMillisecond);

// A report saved just before each search: the search takes the change in first.
void BM_SearchByFindingsTextAfterSave(benchmark::State &state)
{
    Fixture &f = fixture();
    const SearchStatement statement = findingsSearch();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.db.execute(QStringLiteral("UPDATE PatientInfo SET cssjTxt = cssjTxt || ? WHERE sID = ?"),
                     {QStringLiteral("。"), 1 + (i++ % Examinations)});
        state.ResumeTiming();
        f.searchAndFill(statement);
    }
    state.counters["rows"] = f.model.size();
    state.counters["from_memory"] = f.model.textsFromMemory();
}
BENCHMARK(BM_SearchByFindingsTextAfterSave)->Unit(benchmark::kMillisecond);

// Reading every examination's texts into memory (on a worker thread, while the screen is shown).
void BM_ReadReportTexts(benchmark::State &state)
{
    Fixture &f = fixture();
    double grownMB = 0;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        ReportTextIndex index(f.db, DBPasswordBytes());
        Fixture::waitForTexts(index);
        grownMB = double(residentBytes() - before) / (1024 * 1024);
    }
    // What holding the texts costs: the growth of the resident memory while they are held.
    state.counters["rss_growth_MB"] = grownMB;
}
BENCHMARK(BM_ReadReportTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchNameAnywhere(benchmark::State &state)
{
    SearchCriteria c;
    c.xm = QStringLiteral("燕");
    const SearchStatement statement = SearchQuery::FromCriteria(c);
    runSearch(state, statement);
}
BENCHMARK(BM_SearchNameAnywhere)->Unit(benchmark::kMillisecond);

void BM_SearchExamNumber(benchmark::State &state)
{
    Fixture &f = fixture();
    SearchCriteria c;
    c.jcbh = f.first.addDays(500).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-000042");
    const SearchStatement statement = SearchQuery::FromCriteria(c);
    runSearch(state, statement);
}
BENCHMARK(BM_SearchExamNumber)->Unit(benchmark::kMillisecond);

// Scrolls through the whole result of every examination in 250 jumps, painting each screen;
// the counters show how many blocks of rows are held at the end (a bounded few, not the result).
void BM_ScrollWholeResult(benchmark::State &state)
{
    Fixture &f = fixture();
    f.searchAndFill(SearchQuery::AllExaminations());
    QScrollBar *bar = f.view.verticalScrollBar();
    constexpr int Jumps = 250;
    for (auto _ : state) {
        for (int i = 0; i <= Jumps; ++i) {
            bar->setValue(int(qint64(bar->maximum()) * i / Jumps));
            QCoreApplication::processEvents();
            f.view.viewport()->grab();
        }
    }
    state.counters["screens"] = Jumps + 1;
    state.counters["rows"] = f.model.size();
    state.counters["rows_held"] = f.model.cachedBlocks() * SearchResultModel::BlockSize;
}
BENCHMARK(BM_ScrollWholeResult)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { fixture(); }, [] { shared.reset(); });
}
