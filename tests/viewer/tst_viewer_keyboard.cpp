// The viewer started as a disc starts it, on an X server without a window manager (a private
// Xvfb; skipped where there is none): its window takes the keyboard as it shows, so that the
// function keys step through the examinations without a click first. Keys are typed as a
// keyboard types them (XTEST), into whichever window holds the server's focus; what the window
// shows is read back from the server.

#include "tests/support/CdFolder.h"
#include "tests/support/PrivateXServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

constexpr uint32_t KeyF9 = 0xffc6, KeyEscape = 0xff1b;

// The process that owns a top-level window, as it names itself on the window.
qint64 windowPid(xcb_connection_t *c, uint32_t window)
{
    static const char name[] = "_NET_WM_PID";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_NONE)
        return 0;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    if (!property || xcb_get_property_value_length(property.get()) != 4)
        return 0;
    return *static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
}

// How many of the process's top-level windows are on screen.
int windowsShownBy(qint64 pid)
{
    xcb_connection_t *c = testing::XConnection();
    int shown = 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr),
                &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && windowPid(c, children[i]) == pid)
                ++shown;
        }
    }
    return shown;
}

} // namespace

class TestViewerKeyboard : public QObject
{
    Q_OBJECT

private slots:
    // With a description on the disc, it shows first and is closed by Esc; the window then
    // holds the keyboard.
    void windowTakesTheKeyboardAsItShows_data()
    {
        QTest::addColumn<bool>("description");
        QTest::newRow("examinations only") << false;
        QTest::newRow("description first") << true;
    }
    void windowTakesTheKeyboardAsItShows()
    {
        QFETCH(bool, description);
        if (!testing::TestXServer().running())
            QSKIP("no X server (Xvfb) to run on");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            testing::CdFolderBuilder cd(dir.path());
            testing::CdExam first;
            first.jcbh = QStringLiteral("20240314-000001");
            first.jcsj = QStringLiteral("2024-03-14");
            first.xm = QStringLiteral("甲");
            first.findings = QStringLiteral("第一位患者的所见");
            testing::CdExam second;
            second.jcbh = QStringLiteral("20240315-000001");
            second.jcsj = QStringLiteral("2024-03-15");
            second.xm = QStringLiteral("乙乙乙");
            second.findings = QStringLiteral("第二位患者的检查所见，比第一位的长");
            cd.addExam(first);
            cd.addExam(second);
            if (description)
                cd.writeDescription(QStringLiteral("两位患者的检查资料"));
            cd.finish();
        }
        QProcess viewer;
        viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Its scratch folder goes with the test's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
        viewer.setProcessEnvironment(environment);
        viewer.start(QStringLiteral(VELTRIM_EXECUTABLE), {dir.path()});
        QVERIFY(viewer.waitForStarted());

        // Shown and holding the keyboard, without a click.
        const auto holdsKeyboard = [&viewer] {
            const uint32_t window = testing::KeyboardFocusWindow();
            return window > 1 && windowPid(testing::XConnection(), window) == viewer.processId();
        };
        if (description) {
            QTRY_COMPARE_WITH_TIMEOUT(windowsShownBy(viewer.processId()), 2, 20000);
            QTRY_VERIFY(holdsKeyboard());
            QVERIFY(testing::PressKey(KeyEscape));
        }
        QTRY_COMPARE_WITH_TIMEOUT(windowsShownBy(viewer.processId()), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(holdsKeyboard(), 20000);
        // F9 steps to the next examination; past the last of the two it says there is none.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(testing::PressKey(KeyF9));
            QTest::qWait(500);
        }
        QTRY_COMPARE_WITH_TIMEOUT(windowsShownBy(viewer.processId()), 2, 10000);

        viewer.kill();
        viewer.waitForFinished();
    }
};

PRIVATE_X_TEST_MAIN(TestViewerKeyboard, QCoreApplication)

#include "tst_viewer_keyboard.moc"
