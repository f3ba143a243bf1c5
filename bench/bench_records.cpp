// The examination record on a main database of 100,000 examinations: numbering, stepping,
// opening by number and registration with its two folders. Leaves out the screens: filling the
// main window's fields and repainting them.
#include "common/BlankDatabase.h"
#include "common/DbConstants.h"
#include "platform/sql/Database.h"
#include "platform/sql/QueryCursor.h"
#include "workstation/records/ExamRecords.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// 100,000 examinations at 1,000 a day span 100 consecutive days.
constexpr int Examinations = 100000;
constexpr int PerDay = 1000;

// Builds a blank database in a temporary folder, fills PatientInfo in a single transaction and
// keeps every examination number for the benchmarks to look up; records is created last because it
// is given db and cursor, and as the later member it is also destroyed before them.
struct Fixture
{
    Fixture()
    {
        path = dir.filePath(QStringLiteral("DATA.qvd"));
        CreateBlankDatabase(path);
        db.open(path, DBPasswordBytes());
        sql::Transaction tx(db);
        sql::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO PatientInfo (jcbh, ZT1, jcsj, xm, picdir, VideoDir) VALUES (?, ?, ?, ?, ?, ?)"));
        // 100,000 / 1,000 = 100, so the first day is 99 days before today and the last row (i =
        // 99,999, offset 99) falls on today.
        const QDate first = QDate::currentDate().addDays(-(Examinations / PerDay) + 1);
        for (int i = 0; i < Examinations; ++i) {
            const QDate day = first.addDays(i / PerDay);
            // The number is the day followed by the row's place in that day, padded to six digits:
            // i = 1,234 gives the second day and 000235.
            const QString number = day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
                                   + QString::number(i % PerDay + 1).rightJustified(6, QLatin1Char('0'));
            insert.reset();
            // Every 50th row leaves ZT1 NULL and the rest hold "1"; both folder columns are empty
            // strings.
            insert.bindAll({number, i % 50 == 0 ? QVariant() : QVariant(QStringLiteral("1")),
                            day.toString(Qt::ISODate), QStringLiteral("患者"), QString(), QString()})
                .exec();
            numbers << number;
        }
        tx.commit();
        records = std::make_unique<ExamRecords>(db, cursor);
        records->setFolderRoots(dir.filePath(QStringLiteral("pic")), dir.filePath(QStringLiteral("video")));
    }

    QTemporaryDir dir;
    QString path;
    sql::Database db;
    sql::QueryCursor cursor;
    std::unique_ptr<ExamRecords> records;
    QStringList numbers;
};

// The fixture is built once, on first use, and shared by every benchmark, so examinations
// registered by BM_RegisterNewExam stay in the database.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_NewExamNumber(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.records->NewExamNumber());
}
BENCHMARK(BM_NewExamNumber)->Unit(benchmark::kMillisecond);

void BM_StepNextAndPrevious(benchmark::State &state)
{
    Fixture &f = fixture();
    int i = 0;
    for (auto _ : state) {
        // Stepping by 7,919 modulo 100,000 scatters the lookups over the days and reaches every
        // number before repeating, since 7,919 has no factor in common with 100,000.
        const QString &number = f.numbers.at((i += 7919) % f.numbers.size());
        benchmark::DoNotOptimize(f.records->ShowNextPatient(number));
        benchmark::DoNotOptimize(f.records->ShowPrevPatient(number));
    }
    // Each iteration steps twice, once forward and once back.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_StepNextAndPrevious)->Unit(benchmark::kMillisecond);

void BM_OpenPatient(benchmark::State &state)
{
    Fixture &f = fixture();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.records->OpenPatient(f.numbers.at((i += 7919) % f.numbers.size())));
}
BENCHMARK(BM_OpenPatient)->Unit(benchmark::kMillisecond);

void BM_ShowStartupPatient(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.records->ShowStartupPatient());
}
BENCHMARK(BM_ShowStartupPatient)->Unit(benchmark::kMillisecond);

void BM_RegisterNewExam(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QString number;
        if (f.records->RegisterNewExam(&number) != ExamRecords::RegisterResult::Registered)
            state.SkipWithError("registration failed");
    }
}
BENCHMARK(BM_RegisterNewExam)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
