// The whole backup of a clinic in its tenth year (see ClinicFixture.h) against its anchor in the
// same run: an online snapshot of the live database through SQLite's backup API plus `cp -r` of
// the image and video folders, both ending with the data on disk. Reports `ratio` (backup ÷
// anchor). Leaves out the backup screen and its questions; the source files are warm in the page
// cache. On a shared machine, run with --benchmark_repetitions=3 and read the medians.
#include "bench/ClinicFixture.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <sqlcipher/sqlite3.h>

namespace {

ClinicFixture *fixture = nullptr;

// The anchor's database step: a page-by-page snapshot of the live file, as `sqlite3_backup` makes.
bool snapshot(const QString &from, const QString &to)
{
    sqlite3 *src = nullptr, *dst = nullptr;
    const QByteArray key = DBPasswordBytes();
    bool ok = sqlite3_open_v2(QFile::encodeName(from).constData(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
              && sqlite3_key(src, key.constData(), int(key.size())) == SQLITE_OK
              && sqlite3_open_v2(QFile::encodeName(to).constData(), &dst,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK
              && sqlite3_key(dst, key.constData(), int(key.size())) == SQLITE_OK;
    if (ok) {
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    sqlite3_close(src);
    sqlite3_close(dst);
    return ok;
}

void BM_WholeBackup(benchmark::State &state)
{
    const QString anchorSet = fixture->dir.filePath(QStringLiteral("anchor"));
    const QString set = fixture->dir.filePath(QStringLiteral("set"));
    const BackupPlaces places{{fixture->dbPath}, fixture->pic, fixture->video, {}};
    sql::Database live;
    live.open(fixture->dbPath, DBPasswordBytes());
    RunAgainstAnchor(
        state,
        [&] {
            ClinicFixture::clear(anchorSet);
            ClinicFixture::clear(set);
            ::sync();
        },
        [&] {
            if (!snapshot(fixture->dbPath, anchorSet + QStringLiteral("/DATA.dbbak"))
                || !ClinicFixture::run(QStringLiteral("cp"), {QStringLiteral("-r"), fixture->pic,
                                                             fixture->video, anchorSet}))
                state.SkipWithError("anchor failed");
            ::sync();
        },
        [&] {
            const BackupOutcome out = BackupDatabase(live, set, set + QStringLiteral("/DATA.dbbak"),
                                                     std::nullopt, places);
            if (!out.ok())
                state.SkipWithError("backup failed");
            ::sync();
        });
    ClinicFixture::clear(anchorSet);
    ClinicFixture::clear(set);
}

BENCHMARK(BM_WholeBackup)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunClinicBenchmarks(argc, argv, fixture);
}
