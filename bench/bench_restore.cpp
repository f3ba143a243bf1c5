// The whole restore of a clinic in its tenth year (see ClinicFixture.h) from a backup set of it,
// as after a lost disk: the image and video folders are empty, and the restore brings back the
// database and every examination's folders and files. Against its anchor in the same run: the same
// safe work by the plainest means, copying the same bytes back (`cp -rT` of the set: the backup
// file and the examination folders) and one full `PRAGMA integrity_check` of the copied database
// through the same library, both ending with the data on disk. Reports `ratio` (restore ÷ anchor). The set is made once by the
// program's own backup; leaves out the screen and its questions. On a shared machine, run with
// --benchmark_repetitions=3 and read the medians.
#include "bench/ClinicFixture.h"
#include "workstation/exchange/DatabaseBackup.h"
#include "workstation/exchange/WholeRestore.h"


namespace {

ClinicFixture *fixture = nullptr;

void BM_WholeRestore(benchmark::State &state)
{
    const QString set = fixture->dir.filePath(QStringLiteral("set"));
    const QString bak = set + QStringLiteral("/DATA.dbbak");
    const QString anchorTarget = fixture->dir.filePath(QStringLiteral("anchor"));
    const QString safetyFolder = fixture->dir.filePath(QStringLiteral("DBBack"));
    QDir().mkpath(safetyFolder);
    BackupPlaces places{{fixture->dbPath}, fixture->pic, fixture->video, {}};
    sql::Database live;
    live.open(fixture->dbPath, DBPasswordBytes());
    ClinicFixture::clear(set);
    if (!BackupDatabase(live, set, bak, std::nullopt, places).ok()) {
        state.SkipWithError("the backup set could not be made");
        return;
    }
    int round = 0;
    RunAgainstAnchor(
        state,
        [&] {
            ClinicFixture::clear(anchorTarget);
            ClinicFixture::clear(fixture->pic);
            ClinicFixture::clear(fixture->video);
            ::sync();
        },
        [&] {
            // The set as it lies: the backup file and one folder per examination.
            if (!ClinicFixture::run(QStringLiteral("cp"), {QStringLiteral("-rT"), set, anchorTarget}))
                state.SkipWithError("anchor failed");
            // Every page of the copied database checked once.
            sql::Database copy;
            copy.open(anchorTarget + QStringLiteral("/DATA.dbbak"), DBPasswordBytes(),
                      sql::Database::Mode::ReadOnly);
            if (!copy.integrityCheck().isEmpty())
                state.SkipWithError("anchor's copy failed its check");
            copy.close();
            ::sync();
        },
        [&] {
            const QString safety = QDir(safetyFolder).filePath(
                SafetyCopyName(QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(++round)));
            const QString path = live.path();
            const BackupOutcome out = RestoreWholeDatabase(
                live, bak, safety, places, [&] { live.close(); },
                [&] { live.open(path, DBPasswordBytes()); });
            if (!out.ok())
                state.SkipWithError("restore failed");
            ::sync();
        });
    ClinicFixture::clear(anchorTarget);
    ClinicFixture::clear(set);
}

BENCHMARK(BM_WholeRestore)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunClinicBenchmarks(argc, argv, fixture);
}
