#include "common/Services.h"

#include "platform/system/InputMethodService.h"
#include "platform/system/ShellService.h"
#include "platform/ui/MessageService.h"
#include "platform/video/VideoBackend.h"

ServiceSet &Services()
{
    static ServiceSet set;
    return set;
}

ui::MessageService &Messages()
{
    static ui::QtMessageService real;
    ServiceSet &s = Services();
    if (!s.messages)
        s.messages = &real;
    return *s.messages;
}

sys::InputMethodService &InputMethods()
{
    static sys::DBusInputMethodService real;
    ServiceSet &s = Services();
    if (!s.inputMethods)
        s.inputMethods = &real;
    return *s.inputMethods;
}

sys::ShellService &Shell()
{
    static sys::DesktopShellService real;
    ServiceSet &s = Services();
    if (!s.shell)
        s.shell = &real;
    return *s.shell;
}

video::VideoBackend &VideoDevices()
{
    static const std::unique_ptr<video::VideoBackend> real = video::createV4l2Backend();
    ServiceSet &s = Services();
    if (!s.video)
        s.video = real.get();
    return *s.video;
}
