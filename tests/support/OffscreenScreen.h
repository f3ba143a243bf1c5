#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QString>
#include <QtGlobal>

namespace testing {

// Makes the offscreen platform show one screen of the given size, as a clinic's monitor is, and
// draw no window frames, as an X server without a window manager does (with frames it would
// draw two pixels round every window). Call before the application object exists, which reads
// the returned file; nothing (and an empty name) when the tests run on another platform.
// With frames, the offscreen platform draws a thin border round every window, as a window
// manager does (though no title bar).
inline QString UseOffscreenScreen(QSize size, bool frames = false)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("offscreen"))
        return {};
    const QString path = QDir::temp().filePath(QStringLiteral("tarnix-offscreen-%1.json")
                                                   .arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": %3,
"screens": [{"name": "clinic", "x": 0, "y": 0, "width": %1, "height": %2,
"logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(frames ? QStringLiteral("true") : QStringLiteral("false"))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    return path;
}

} // namespace testing

// A Qt Test main on such a screen.
#define TARNIX_TEST_MAIN_ON_SCREEN(TestObject, width, height)                                      \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        const QString config = testing::UseOffscreenScreen(QSize(width, height));                  \
        QApplication app(argc, argv);                                                              \
        if (!config.isEmpty())                                                                     \
            QFile::remove(config);                                                                 \
        QTEST_DISABLE_KEYPAD_NAVIGATION                                                            \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
