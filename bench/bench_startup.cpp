// Time from starting the process until the X server maps the window, for Tarnix's login window
// and a bare Qt window of the same size, in pairs in one run (needs DISPLAY, e.g. under xvfb-run).
// Leaves out painting after the map and everything after the login window is up.
#include "common/BlankDatabase.h"

#include "bench/WindowMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
