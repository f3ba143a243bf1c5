// The whole backup of a clinic in its tenth year (see ClinicFixture.h) against its anchor in the
// same run, both ending with the data on disk (sync). Reports `ratio` (backup ÷ anchor). Leaves
// out the backup screen and its questions; the source files are warm in the page cache. On a
// shared machine, run with --benchmark_repetitions=3 and read the medians.
//
// The anchor does the same work the plainest fast way, on as many threads as the backup copies
// with: one thread takes an online snapshot of the live database through SQLite's backup API
// (no journal, no flush of its own: the closing sync writes it), while the others, and that one
// once done, take the examinations one by one from a shared counter, make each one's folder in
// the set and copy the files of its image and video folders into it with copy_file_range (the
// kernel moves the bytes, nothing passes through user space; the folders are opened once and
// the files named relative to them). The set it leaves is the backup's: one folder per
// examination. That is the floor for those threads: the same bytes reach the same disk with no
// step that is not needed to make the set, and no thread waits while another has work left.
#include "bench/ClinicFixture.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>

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
              && sqlite3_key(dst, key.constData(), int(key.size())) == SQLITE_OK
              && sqlite3_exec(dst, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
                              nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    sqlite3_close(src);
    sqlite3_close(dst);
    return ok;
}

// Copies every file of the folder name under from into the folder to.
bool copyFilesOf(int from, const char *name, int to)
{
    const int dirFd = ::openat(from, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = dirFd < 0 ? nullptr : ::fdopendir(dirFd);
    if (!dir)
        return false;
    bool ok = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG)
            continue;
        const int in = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC);
        const int out = ::openat(to, entry->d_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        struct stat st{};
        ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0 && ok;
        for (off_t left = st.st_size; ok && left > 0;) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
            ok = n > 0;
            left -= n;
        }
        ::close(in);
        ok = ::close(out) == 0 && ok;
    }
    ::closedir(dir);
    return ok;
}

// The anchor: the snapshot and the examinations' files on `threads` threads (see the top).
bool anchorBackup(const QString &set, int threads)
{
    std::vector<QByteArray> names;
    for (const QString &name : ClinicFixture::entriesOf(fixture->pic))
        names.push_back(QFile::encodeName(name));
    const int pic = ::open(QFile::encodeName(fixture->pic).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int video = ::open(QFile::encodeName(fixture->video).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int target = ::open(QFile::encodeName(set).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::atomic_size_t next{0};
    std::atomic_bool ok{pic >= 0 && video >= 0 && target >= 0};
    auto copy = [&] {
        for (size_t i = next++; ok && i < names.size(); i = next++) {
            const char *name = names[i].constData();
            const int exam = ::mkdirat(target, name, 0700) == 0
                                 ? ::openat(target, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : -1;
            if (exam < 0 || !copyFilesOf(pic, name, exam) || !copyFilesOf(video, name, exam))
                ok = false;
            ::close(exam);
        }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
        others.emplace_back(copy);
    if (!snapshot(fixture->dbPath, set + QStringLiteral("/DATA.dbbak")))
        ok = false;
    copy();
    for (std::thread &t : others)
        t.join();
    for (int fd : {pic, video, target})
        ::close(fd);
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
            if (!anchorBackup(anchorSet, BackupCopyThreads()))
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
