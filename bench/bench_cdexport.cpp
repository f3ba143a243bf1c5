// Exporting examinations to a CD folder: 200 examinations (2 GB of images and videos by default;
// set BENCH_CDEXPORT_MB for less on a short disk) against `cp -r` of the same image and video
// folders and database, measured in the same run on the same disk. Compare the bytes_per_second
// of the two. The viewer bundle is a small stand-in here, so both sides copy the same files.
// Leaves out the export wizard's screens.
#include "bench/ExamFilesFixture.h"
#include "workstation/exchange/CdExport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

ExamFilesFixture *fixture = nullptr;

void BM_CpR(benchmark::State &state)
{
    fixture->runCpR(state);
}

void BM_CdExport(benchmark::State &state)
{
    const QString target = fixture->dir.filePath(QStringLiteral("cd"));
    const QString bundle = fixture->dir.filePath(QStringLiteral("viewer"));
    QDir().mkpath(bundle);
    fixture->write(bundle + QStringLiteral("/Veltrim"), "stand-in");
    fixture->bytes -= 8;
    CdExportSources sources{fixture->db.path(), fixture->dir.filePath(QStringLiteral("RepMod")),
                            fixture->dir.filePath(QStringLiteral("markers")), bundle};
    QList<qint64> ids;
    const sql::ResultSet rows = fixture->db.select(QStringLiteral("select sID from PatientInfo"));
    for (int i = 0; i < rows.size(); ++i)
        ids << rows.value(i, QStringLiteral("sID")).toLongLong();
    const QList<CdExportExam> exams = LoadExportExams(fixture->db, ids);
    for (auto _ : state) {
        state.PauseTiming();
        ExamFilesFixture::clear(target);
        state.ResumeTiming();
        const CdExportOutcome out = ExportCdFolder(exams, ids, sources, target, CdExportOptions{});
        if (!out.ok())
            state.SkipWithError("export failed");
        ::sync(); // both sides pay for reaching the disk
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes);
    ExamFilesFixture::clear(target);
}

// Every run starts from an empty target and ends with the data on disk; the source stays cached.
// On a shared machine, run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving
// so that both sides meet the same background load.
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CdExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ExamFilesFixture f("BENCH_CDEXPORT_MB");
    fixture = &f;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
