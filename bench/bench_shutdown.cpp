// The database work of leaving the workstation at 100,000 examinations (see ClinicFixture.h):
// compaction, the check that the file can serve the next start, and the automatic copy, against
// its anchor in the same run: the bare compaction through SQLite and `cp` of the file, both
// ending with the data on disk. Reports `ratio` (exit ÷ anchor). Leaves out the closing of the
// windows and devices. On a shared machine, run with --benchmark_repetitions=3 and read the
// medians.
#include "bench/ClinicFixture.h"
#include "workstation/core/Shutdown.h"

#include <sqlcipher/sqlite3.h>

namespace {

ClinicFixture *fixture = nullptr;

bool vacuum(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray key = DBPasswordBytes();
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
              && sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK
              && sqlite3_exec(db, "PRAGMA synchronous=FULL; VACUUM;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void BM_Exit(benchmark::State &state)
{
    const QString copy = fixture->dir.filePath(QStringLiteral("DATA/DBAutoBak.Bak"));
    const QString anchorCopy = fixture->dir.filePath(QStringLiteral("DATA/anchor.Bak"));
    RunAgainstAnchor(
        state,
        [&] {
            QFile::remove(anchorCopy);
            ::sync();
        },
        [&] {
            if (!vacuum(fixture->dbPath)
                || !ClinicFixture::run(QStringLiteral("cp"), {fixture->dbPath, anchorCopy}))
                state.SkipWithError("anchor failed");
            ::sync();
        },
        [&] {
            const ExitDatabaseOutcome out = CompactCheckAndCopy(fixture->dbPath, copy);
            if (!out.compacted || !out.copied)
                state.SkipWithError("exit work failed");
            ::sync();
        });
    QFile::remove(anchorCopy);
}

BENCHMARK(BM_Exit)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunClinicBenchmarks(argc, argv, fixture);
}
