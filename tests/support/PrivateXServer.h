#pragma once

#include <QString>

#include <cstdint>

class QProcess;
struct xcb_connection_t;

namespace testing {

// An X server of the test's own (Xvfb, without a window manager), for what only a real window
// system shows: window classes, the keyboard's focus. Started before the application object, it
// becomes the display of the test (DISPLAY, the xcb platform); a test skips where Xvfb is missing.
class PrivateXServer
{
public:
    // False when no Xvfb could be started.
    bool start(int width = 1280, int height = 1024);
    bool running() const { return m_server != nullptr; }
    ~PrivateXServer();

private:
    QProcess *m_server = nullptr;
};

// The server of a test program made with PRIVATE_X_TEST_MAIN.
PrivateXServer &TestXServer();

// One connection to the display for all of a test's own requests, made at first use: the server
// refuses a new client now and then right after another has left, so a test that connected for
// each look would now and then keep the program under test from connecting at all.
xcb_connection_t *XConnection();

// The window that holds the X server's keyboard focus (0 for none, 1 for "the window under the
// pointer", the state of a server nobody has focused a window on).
uint32_t KeyboardFocusWindow();
// Presses and releases the key of an X keysym as a keyboard would (through the XTEST extension):
// the key goes to whichever window holds the server's focus. False when the server cannot.
bool PressKey(uint32_t keysym);

} // namespace testing

// The main of a test on a private X server: the server is started before the application object
// (the offscreen platform stands in where there is none; the cases then skip), then the cases run.
#define PRIVATE_X_TEST_MAIN(TestObject, Application)                                                \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        if (!testing::TestXServer().start())                                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                \
        Application app(argc, argv);                                                                \
        TestObject tc;                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                       \
    }
