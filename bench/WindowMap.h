#pragma once

// Timing a program's start as its user sees it: from starting the process until the X server
// maps its window (needs DISPLAY, e.g. under xvfb-run). Shared by the start-up benchmarks.

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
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

namespace bench {

using Clock = std::chrono::steady_clock;

// The folder of the running benchmark program (<build>/bench).
inline QString benchDir()
{
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}

inline std::string windowName(xcb_connection_t *c, xcb_window_t w)
{
    static const char utf8[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof utf8 - 1, utf8), nullptr);
    std::string name;
    for (xcb_atom_t property :
         {atom ? atom->atom : xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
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

// Starts the command (program and arguments, in this process's environment) and returns the
// milliseconds until a top-level window whose name starts with `title` is mapped; -1 on a
// time-out. The program's process group is killed afterwards.
inline double mappedAfter(const QStringList &command, const std::string &title)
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

    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // A group of its own, so that a launcher's child goes with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        xcb_disconnect(c);
        return -1;
    }
    double ms = -1;
    const Clock::time_point deadline = start + std::chrono::seconds(60);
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
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    return ms;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
