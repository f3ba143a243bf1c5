#include "common/Services.h"

#include "common/Helpers.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/InputMethodService.h"
#include "platform/system/ShellService.h"
#include "platform/ui/MessageService.h"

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

report::ReportPreview &ReportPreviewer()
{
    static report::WindowReportPreview real([](const QString &text) { ShowError(text); });
    ServiceSet &s = Services();
    if (!s.reportPreview)
        s.reportPreview = &real;
    return *s.reportPreview;
}
