// Time from starting the process until the X server maps the window, for Tarnix's login window
// and a bare Qt window of the same size, in pairs in one run (needs DISPLAY, e.g. under xvfb-run).
// Leaves out painting after the map and everything after the login window is up.
#include "common/BlankDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

QString benchDir()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

std::string windowName(xcb_connection_t *c, xcb_window_t w)
{
    static const char utf8[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof utf8 - 1, utf8), nullptr);
    std::string name;
    for (xcb_atom_t property : {atom ? atom->atom : xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        if (r) {
            name.assign(static_cast<const char *>(xcb_get_property_value(r)),
                        size_t(xcb_get_property_value_length(r)));
            free(r);
        }
        if (!name.empty())
            break;
    }
    free(atom);
    return name;
}

// Starts the program and returns the milliseconds until a top-level window whose name starts
// with `title` is mapped; -1 on a time-out. The program is killed afterwards.
double mappedAfter(const QString &program, const std::string &title)
{
    // Xvfb refuses a connection now and then right after another client left; try again.
    xcb_connection_t *c = nullptr;
    for (int attempt = 0; attempt < 50; ++attempt) {
        c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c))
            break;
        xcb_disconnect(c);
        c = nullptr;
        usleep(20000);
    }
    if (!c)
        return -1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const QByteArray path = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0) {
        xcb_disconnect(c);
        return -1;
    }
    double ms = -1;
    const Clock::time_point deadline = start + std::chrono::seconds(20);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (ms < 0 && Clock::now() < deadline) {
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            poll(&fd, 1, 50);
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const Clock::time_point at = Clock::now();
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
            if (windowName(c, map->window).rfind(title, 0) == 0)
                ms = std::chrono::duration<double, std::milli>(at - start).count();
        }
        free(e);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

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
            const double b = mappedAfter(bare, "bare window");
            const double l = mappedAfter(tarnix, "Tessaly");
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
