// Backing up examination files: a backup set of 200 examinations (2 GB by default; set
// BENCH_BACKUP_MB for less on a short disk) against `cp -r` of the same image and video folders,
// measured in the same run on the same disk. Compare the bytes_per_second of the two. Leaves out
// the backup screen and its questions; the source files are warm in the page cache.
#include "bench/ExamFilesFixture.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

ExamFilesFixture *fixture = nullptr;

void BM_BackupSet(benchmark::State &state)
{
    const QString target = fixture->dir.filePath(QStringLiteral("set"));
    const BackupPlaces places{{fixture->db.path()}, fixture->pic, fixture->video};
    for (auto _ : state) {
        state.PauseTiming();
        ExamFilesFixture::clear(target);
        state.ResumeTiming();
        const BackupOutcome out = BackupDatabase(fixture->db, target, target + QStringLiteral("/DATA.dbbak"),
                                                 std::nullopt, places);
        if (!out.ok())
            state.SkipWithError("backup failed");
        ::sync(); // both sides pay for reaching the disk
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes);
}

void BM_CpR(benchmark::State &state)
{
    fixture->runCpR(state);
}

// Every run starts from an empty target and ends with the data on disk; the source stays cached.
// On a shared machine, run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving
// so that both sides meet the same background load.
BENCHMARK(BM_CpR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BackupSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ExamFilesFixture f("BENCH_BACKUP_MB");
    fixture = &f;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
