#pragma once

// Timing a program's start as its user sees it: from starting the process until the X server
// maps its window, or until the window has been mapped and drawn into for the first time (needs
// DISPLAY, e.g. under xvfb-run). Shared by the start-up benchmarks.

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
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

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

// The X server's DAMAGE extension, which reports the first drawing into a window. Spoken directly:
// the two requests needed do not warrant another client library.
inline xcb_extension_t damageExtension = {"DAMAGE", 0};

// The extension's first event code once its version is agreed; 0 when the server lacks it.
inline uint8_t damageEventBase(xcb_connection_t *c)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &damageExtension);
    if (!ext || !ext->present)
        return 0;
    struct
    {
        uint8_t major, minor;
        uint16_t length;
        uint32_t clientMajor, clientMinor;
    } request{0, 0, 0, 1, 1};
    static const xcb_protocol_request_t queryVersion{2, &damageExtension, 0, 0};
    iovec parts[4] = {{}, {}, {&request, sizeof request}, {nullptr, 0}};
    const unsigned int sequence = xcb_send_request(c, 0, parts + 2, &queryVersion);
    xcb_generic_error_t *error = nullptr;
    free(xcb_wait_for_reply(c, sequence, &error));
    if (error) {
        free(error);
        return 0;
    }
    return ext->first_event;
}

// Asks for one event at the first drawing into the window (the damage level "non-empty").
inline void watchDamage(xcb_connection_t *c, xcb_window_t window)
{
    struct
    {
        uint8_t major, minor;
        uint16_t length;
        uint32_t damage, drawable;
        uint8_t level, pad[3];
    } request{0, 1, 0, xcb_generate_id(c), window, 3, {}};
    static const xcb_protocol_request_t create{2, &damageExtension, 1, 1};
    iovec parts[4] = {{}, {}, {&request, sizeof request}, {nullptr, 0}};
    xcb_send_request(c, 0, parts + 2, &create);
    xcb_flush(c);
}

// A program started for timing, in a process group of its own (so that a launcher's child goes
// with it), watched for the top-level windows it maps; killed with its group at the end.
class StartedProgram
{
public:
    explicit StartedProgram(const QStringList &command)
    {
        // Xvfb refuses a connection now and then right after another client left; try again.
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_c = xcb_connect(nullptr, nullptr);
            if (!xcb_connection_has_error(m_c))
                break;
            xcb_disconnect(m_c);
            m_c = nullptr;
            usleep(20000);
        }
        if (!m_c)
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_EVENT_MASK, &mask);
        m_damageEvent = damageEventBase(m_c);
        xcb_flush(m_c);

        std::vector<QByteArray> args;
        for (const QString &a : command)
            args.push_back(QFile::encodeName(a));
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        m_start = Clock::now();
        if (posix_spawn(&m_pid, argv[0], nullptr, &attr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawnattr_destroy(&attr);
    }
    ~StartedProgram()
    {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_c)
            xcb_disconnect(m_c);
    }
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    bool started() const { return m_c && m_pid > 0; }
    // Milliseconds since the start.
    double elapsed() const { return std::chrono::duration<double, std::milli>(Clock::now() - m_start).count(); }

    // Milliseconds from the start until a top-level window whose name starts with `title` is
    // mapped (its id in `window`); -1 on a time-out of 60 s.
    double mapped(const std::string &title, xcb_window_t *window = nullptr)
    {
        if (!started())
            return -1;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
        while (Clock::now() < deadline) {
            xcb_generic_event_t *e = xcb_poll_for_event(m_c);
            if (!e) {
                poll(&fd, 1, 50);
                continue;
            }
            double ms = -1;
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const Clock::time_point at = Clock::now();
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
                if (windowName(m_c, map->window).rfind(title, 0) == 0) {
                    ms = std::chrono::duration<double, std::milli>(at - m_start).count();
                    if (window)
                        *window = map->window;
                }
            }
            free(e);
            if (ms >= 0)
                return ms;
        }
        return -1;
    }

    // Milliseconds from the start until a top-level window whose name starts with `title` is
    // mapped and then drawn into (the program's first paint), and in mappedMs until the map; -1
    // on a time-out of 60 s or when the display cannot report drawing.
    double painted(const std::string &title, double *mappedMs = nullptr)
    {
        if (!started() || !m_damageEvent)
            return -1;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
        xcb_window_t window = XCB_NONE;
        while (Clock::now() < deadline) {
            xcb_generic_error_t *error = nullptr;
            xcb_generic_event_t *e = xcb_poll_for_event(m_c);
            if (!e) {
                poll(&fd, 1, 50);
                continue;
            }
            const Clock::time_point at = Clock::now();
            const uint8_t type = e->response_type & 0x7f;
            double ms = -1;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its making, before the program can draw into it.
                watchDamage(m_c, reinterpret_cast<xcb_create_notify_event_t *>(e)->window);
            } else if (type == XCB_MAP_NOTIFY && window == XCB_NONE) {
                const xcb_window_t mapped = reinterpret_cast<xcb_map_notify_event_t *>(e)->window;
                if (windowName(m_c, mapped).rfind(title, 0) == 0) {
                    window = mapped;
                    if (mappedMs)
                        *mappedMs = std::chrono::duration<double, std::milli>(at - m_start).count();
                }
            } else if (type == m_damageEvent) {
                // The drawable follows the response type, the level and the sequence number.
                xcb_window_t drawn;
                std::memcpy(&drawn, reinterpret_cast<const char *>(e) + 4, sizeof drawn);
                if (drawn == window)
                    ms = std::chrono::duration<double, std::milli>(at - m_start).count();
            } else if (e->response_type == 0) {
                error = reinterpret_cast<xcb_generic_error_t *>(e);
                e = nullptr;
            }
            free(e);
            free(error);
            if (ms >= 0)
                return ms;
        }
        return -1;
    }

    // Gives the window the keyboard (as a click into it would) and types the text into it, as
    // the keys that the display's keyboard map gives for its characters; '\t' is Tab, '\n' Enter.
    void type(xcb_window_t window, const std::string &text)
    {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, uint8_t(count)), nullptr);
        if (!map)
            return;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const auto keycodeOf = [&](xcb_keysym_t sym) -> xcb_keycode_t {
            for (int k = 0; k < count; ++k)
                if (syms[k * map->keysyms_per_keycode] == sym)
                    return xcb_keycode_t(setup->min_keycode + k);
            return 0;
        };
        for (const char ch : text) {
            const xcb_keysym_t sym = ch == '\n' ? 0xff0d : ch == '\t' ? 0xff09 : xcb_keysym_t(ch);
            const xcb_keycode_t code = keycodeOf(sym);
            for (const uint8_t kind : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
                xcb_key_press_event_t key{};
                key.response_type = kind;
                key.detail = code;
                key.root = m_screen->root;
                key.event = window;
                key.same_screen = 1;
                xcb_send_event(m_c, 0, window,
                               kind == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                               reinterpret_cast<const char *>(&key));
            }
        }
        xcb_flush(m_c);
        free(map);
    }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_screen_t *m_screen = nullptr;
    pid_t m_pid = 0;
    uint8_t m_damageEvent = 0;
    Clock::time_point m_start;
};

// Starts the command (program and arguments, in this process's environment) and returns the
// milliseconds until a top-level window whose name starts with `title` is mapped; -1 on a
// time-out. The program's process group is killed afterwards.
inline double mappedAfter(const QStringList &command, const std::string &title)
{
    StartedProgram program(command);
    return program.mapped(title);
}

// The same until that window has been mapped and drawn into for the first time.
inline double paintedAfter(const QStringList &command, const std::string &title, double *mappedMs = nullptr)
{
    StartedProgram program(command);
    return program.painted(title, mappedMs);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
