// Tarnix's start as its user sees it, timed by when the X server maps the windows (needs DISPLAY,
// e.g. under xvfb-run):
// - from starting the process until the login window is mapped, against a bare Qt window of the
//   same size, in pairs in one run. The bare window is the floor of any Qt widgets program that
//   puts a window up: it loads Qt, connects to the display and maps, and shows no text (so it
//   never even starts the font machinery that a login window needs);
// - the first login at a clinic's scale: a user who types the name and the password as soon as
//   the login window is up, from the typing until the main window is mapped, on a main database
//   of 100,000 examinations against one of 10, in pairs in one run. Nothing about the login
//   grows with the file, so the small database is the floor; the file's check runs on a worker
//   thread meanwhile, giving way to the user's work, and must not hold the user up;
// - the same on a file the program has never opened (a fresh copy of it at every start): the
//   first start stores what a new file lacks, and that must not wait for the file's check either.
// Leaves out painting after the map.
#include "common/BlankDatabase.h"

#include "bench/ClinicDatabase.h"
#include "bench/WindowMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

using bench::benchDir;
using bench::mappedAfter;
using bench::median;

void BM_LoginWindowOverBareWindow(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    // Tarnix runs from a copy in a fresh application folder with a new database, so nothing of
    // an earlier run (settings, a large database) changes what is measured.
    QTemporaryDir app;
    const QString tarnix = app.filePath(QStringLiteral("Tarnix"));
    const QString bare = benchDir() + QStringLiteral("/bare_window");
    // BENCH_TARNIX names another build of the program, to compare two builds in one run.
    const QString built = qEnvironmentVariableIsSet("BENCH_TARNIX")
                              ? qEnvironmentVariable("BENCH_TARNIX")
                              : benchDir() + QStringLiteral("/../app/Tarnix");
    QFile::copy(built, tarnix);
    QDir(app.path()).mkpath(QStringLiteral("DATA"));
    CreateBlankDatabase(app.filePath(QStringLiteral("DATA/DATA.qvd")));
    if (!QFileInfo(tarnix).isExecutable() || !QFileInfo(bare).isExecutable()) {
        state.SkipWithError("Tarnix or bare_window not built");
        return;
    }
    const int pairs = int(state.range(0));
    std::vector<double> bareTimes, loginTimes;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            const double b = mappedAfter({bare}, "bare window");
            const double l = mappedAfter({tarnix}, "Tessaly");
            if (b < 0 || l < 0) {
                state.SkipWithError("a window was not mapped within 20 s");
                return;
            }
            bareTimes.push_back(b);
            loginTimes.push_back(l);
        }
        state.SetIterationTime(median(loginTimes) / 1000.0);
    }
    state.counters["bare_ms"] = median(bareTimes);
    state.counters["login_ms"] = median(loginTimes);
    state.counters["ratio"] = median(loginTimes) / median(bareTimes);
}
BENCHMARK(BM_LoginWindowOverBareWindow)->Arg(15)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// An application folder holding a copy of Tarnix and a main database of that many examinations.
struct TarnixFolder
{
    QTemporaryDir dir;
    QString tarnix = dir.filePath(QStringLiteral("Tarnix"));

    // perDay examinations a day, up to today.
    TarnixFolder(int examinations, int perDay)
    {
        const QString built = qEnvironmentVariableIsSet("BENCH_TARNIX")
                                  ? qEnvironmentVariable("BENCH_TARNIX")
                                  : benchDir() + QStringLiteral("/../app/Tarnix");
        QFile::copy(built, tarnix);
        QDir(dir.path()).mkpath(QStringLiteral("DATA"));
        sql::Database db;
        const ClinicDatabase clinic(db, dir.filePath(QStringLiteral("DATA/DATA.qvd")), examinations, perDay, 9);
    }
};

// Starts Tarnix, logs in as the new database's administrator as soon as the login window is up
// and returns the milliseconds from the typing to the main window's map; -1 when either window
// did not come.
double loginToMainWindow(const QString &tarnix)
{
    bench::StartedProgram program({tarnix});
    xcb_window_t login = 0;
    const double loginShown = program.mapped("Tessaly", &login);
    if (loginShown < 0)
        return -1;
    // Keys sent in the window's first moments after its map are lost (it is not yet active), and
    // nobody types that fast: the user starts a fifth of a second after the map, long before the
    // check of 100,000 examinations is done. Timed from the keys to the main window's map.
    (void)loginShown;
    usleep(200 * 1000);
    const double typed = program.elapsed();
    // From the number field: Tab to the name, the name, Enter to the password, Enter to log in.
    program.type(login, std::string("\t") + DefaultAdminName + "\n" + DefaultAdminPassword + "\n");
    const double mainShown = program.mapped("Tessaly - ");
    return mainShown < 0 ? -1 : mainShown - typed;
}

// Logs in at 10 and at 100,000 examinations in turns, so that neither always follows the other,
// state.range(0) pairs, and reports both medians and their ratio. Each function gives the program
// to start for its next login.
void loginsInTurns(benchmark::State &state, const std::function<QString()> &small,
                   const std::function<QString()> &clinic)
{
    const int pairs = int(state.range(0));
    std::vector<double> smallTimes, clinicTimes;
    for (auto _ : state) {
        for (int i = 0; i < pairs; ++i) {
            const bool smallFirst = i % 2 == 0;
            const double a = loginToMainWindow(smallFirst ? small() : clinic());
            const double b = loginToMainWindow(smallFirst ? clinic() : small());
            if (a < 0 || b < 0) {
                state.SkipWithError("a window was not mapped within 60 s");
                return;
            }
            smallTimes.push_back(smallFirst ? a : b);
            clinicTimes.push_back(smallFirst ? b : a);
        }
        state.SetIterationTime(median(clinicTimes) / 1000.0);
    }
    state.counters["at10_ms"] = median(smallTimes);
    state.counters["at100000_ms"] = median(clinicTimes);
    state.counters["ratio"] = median(clinicTimes) / median(smallTimes);
}

void BM_FirstLoginAt100000OverAt10(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    const TarnixFolder small(10, 10);
    const TarnixFolder clinic(100000, 100);
    if (!QFileInfo(small.tarnix).isExecutable()) {
        state.SkipWithError("Tarnix not built");
        return;
    }
    // A fresh folder's first start stores the main window's default settings; a clinic's file
    // has them. One login each, untimed, makes the files what a clinic starts on.
    loginToMainWindow(small.tarnix);
    loginToMainWindow(clinic.tarnix);
    loginsInTurns(state, [&] { return small.tarnix; }, [&] { return clinic.tarnix; });
}
BENCHMARK(BM_FirstLoginAt100000OverAt10)->Arg(9)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A file the program has never opened, put in place afresh before every start.
struct NeverOpenedFolder : TarnixFolder
{
    QTemporaryDir keep;
    QString pristine = keep.filePath(QStringLiteral("DATA.qvd"));
    QString live = dir.filePath(QStringLiteral("DATA/DATA.qvd"));

    NeverOpenedFolder(int examinations, int perDay) : TarnixFolder(examinations, perDay)
    {
        QFile::copy(live, pristine);
    }
    const QString &freshCopy() const
    {
        for (const QString &f : QDir(dir.filePath(QStringLiteral("DATA"))).entryList(QDir::Files))
            QFile::remove(dir.filePath(QStringLiteral("DATA/") + f));
        QFile::copy(pristine, live);
        return tarnix;
    }
};

void BM_NeverOpenedFirstLoginAt100000OverAt10(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    const NeverOpenedFolder small(10, 10);
    const NeverOpenedFolder clinic(100000, 100);
    if (!QFileInfo(small.tarnix).isExecutable()) {
        state.SkipWithError("Tarnix not built");
        return;
    }
    loginsInTurns(state, [&] { return small.freshCopy(); }, [&] { return clinic.freshCopy(); });
}
BENCHMARK(BM_NeverOpenedFirstLoginAt100000OverAt10)->Arg(9)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
