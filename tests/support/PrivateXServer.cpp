/*
 * Starts a private Xvfb display for a test program and talks to it directly through xcb. start
 * launches the server and points DISPLAY and the Qt platform at it, so it has to run before the
 * application object and before the first XConnection(), which opens one connection from DISPLAY
 * and keeps it. KeyboardFocusWindow and PressKey both use that shared connection. PressKey finds
 * the keysym's keycode in the server's keyboard map, then sends an XTEST fake press followed by a
 * release.
 */
#include "tests/support/PrivateXServer.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <memory>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace testing {

bool PrivateXServer::start(int width, int height)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    // The server takes a display number nobody holds and names it on its output: test programs
    // running side by side never meet on one display.
    auto server = std::make_unique<QProcess>();
    // Only the server's errors are forwarded; its standard output is kept, because that is where
    // the display number arrives.
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server->waitForStarted())
        return false;
    QByteArray display;
    // Reads until a whole line has come, or gives up after 10 s with no output; an output of
    // "99\n" gives the display ":99".
    while (!display.endsWith('\n') && server->waitForReadyRead(10000))
        display += server->readAllStandardOutput();
    bool ok = false;
    const int number = display.trimmed().toInt(&ok);
    if (!ok) {
        // The server is killed when no number could be read, so no Xvfb is left running without an
        // owner.
        server->kill();
        server->waitForFinished();
        return false;
    }
    // From here m_server owns the process, and the destructor ends it.
    m_server = server.release();
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(number));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

PrivateXServer::~PrivateXServer()
{
    if (!m_server)
        return;
    m_server->terminate();
    m_server->waitForFinished(5000);
    delete m_server;
}

PrivateXServer &TestXServer()
{
    // A function-local static is built on first use and destroyed at exit, so the server is
    // stopped after main has returned.
    static PrivateXServer server;
    return server;
}

namespace {

// xcb hands out replies allocated with malloc, so std::free is the deleter.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The extension that lets a client act as the keyboard; spoken directly, as its one request
// does not warrant another client library.
xcb_extension_t xtestExtension = {"XTEST", 0};

xcb_keycode_t keycodeOf(xcb_connection_t *c, uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    // With keycodes 8 to 255 this gives 248 rows of keysyms_per_keycode entries each, stored row
    // after row.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr),
        &std::free);
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < per; ++i)
            if (syms[k * per + i] == keysym)
                return xcb_keycode_t(setup->min_keycode + k);
    // 0 means no keycode carries the keysym, and PressKey then gives up.
    return 0;
}

} // namespace

xcb_connection_t *XConnection()
{
    // Made once; xcb_connect with a null name reads DISPLAY, so start must already have set it.
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    return connection;
}

uint32_t KeyboardFocusWindow()
{
    xcb_connection_t *c = XConnection();
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr),
                                             &std::free);
    // 0 when the server sent no reply.
    return focus ? focus->focus : 0;
}

bool PressKey(uint32_t keysym)
{
    xcb_connection_t *c = XConnection();
    if (xcb_connection_has_error(c))
        return false;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xtestExtension);
    const xcb_keycode_t key = keycodeOf(c, keysym);
    if (!ext || !ext->present || key == 0)
        return false;
    for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        // FakeInput: type, detail, time, root, root x and y, device.
        struct
        {
            uint8_t major, minor;
            uint16_t length;
            uint8_t type, detail;
            uint16_t pad0;
            uint32_t time, root;
            uint32_t pad1[2];
            int16_t rootX, rootY;
            uint8_t pad2[7], device;
        } request{0, 2, 0, type, key, 0, XCB_CURRENT_TIME, XCB_NONE, {}, 0, 0, {}, 0};
        static const xcb_protocol_request_t fakeInput{2, &xtestExtension, 2, 1};
        // xcb_send_request needs two spare iovec slots in front of the vector it is given, hence
        // parts + 2; the empty entry is the second of the two vectors counted in fakeInput.
        iovec parts[4] = {{}, {}, {&request, sizeof request}, {nullptr, 0}};
        const unsigned int sequence = xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &fakeInput);
        // The request is checked, so this waits for the server's answer; an error is allocated and
        // has to be freed.
        if (xcb_generic_error_t *error = xcb_request_check(c, {sequence})) {
            std::free(error);
            return false;
        }
    }
    return true;
}

} // namespace testing
