// The whole backup of a clinic in its tenth year (see ClinicFixture.h) against its anchor in the
// same run, both ending with the data on disk (sync). Reports `ratio` (backup ÷ anchor). Leaves
// out the backup screen and its questions; the source files are warm in the page cache. On a
// shared machine, run with --benchmark_repetitions=3 and read the medians.
//
// The anchor does the same work the plainest fast way, on as many threads as the backup copies
// with: one thread copies the live database file as it lies (copy_file_range; nothing writes to
// it during the run, so no lock is taken), while the others, and that one once done, take the examinations one by one from a shared counter, make each one's folder in
// the set and copy the files of its image and video folders into it with copy_file_range (the
// kernel moves the bytes, nothing passes through user space; the folders are opened once and
// the files named relative to them). The set it leaves is the backup's: one folder per
// examination. That is the floor for those threads: the same bytes reach the same disk with no
// step that is not needed to make the set, and no thread waits while another has work left.
#include "bench/ClinicFixture.h"
#include "workstation/exchange/DatabaseBackup.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

ClinicFixture *fixture = nullptr;

// The anchor's database step: a plain copy of the live file.
bool copyDatabaseFile(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct stat st{};
    bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0;
    for (off_t left = st.st_size; ok && left > 0;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        ok = n > 0;
        left -= n;
    }
    ::close(in);
    return ::close(out) == 0 && ok;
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

// The anchor: the database copy and the examinations' files on `threads` threads (see the top).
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
    if (!copyDatabaseFile(fixture->dbPath, set + QStringLiteral("/DATA.dbbak")))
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
