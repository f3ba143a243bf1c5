/*
 * Holds one process-wide ServiceSet and hands out each service through an accessor. The accessor
 * fills an unset member with a real implementation kept in a function-local static. A fake that a
 * test stored is used as it is, and a member set back to null gets the real one again on the next
 * call.
 */
#include "common/Services.h"

#include "common/Helpers.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/InputMethodService.h"
#include "platform/system/PowerService.h"
#include "platform/system/ShellService.h"
#include "platform/ui/ColorDialogService.h"
#include "platform/ui/MessageService.h"

ServiceSet &Services()
{
    static ServiceSet set;
    return set;
}

namespace {

// The service in force for one member: the real implementation unless a test set another.
template <typename Real, typename Interface>
Interface &inForce(Interface *ServiceSet::*member)
{
    // One static per Real type, constructed on the first call even when a test has already set the
    // member.
    static Real real;
    ServiceSet &s = Services();
    if (!(s.*member))
        s.*member = &real;
    return *(s.*member);
}

} // namespace

ui::MessageService &Messages() { return inForce<ui::QtMessageService>(&ServiceSet::messages); }
sys::InputMethodService &InputMethods() { return inForce<sys::DBusInputMethodService>(&ServiceSet::inputMethods); }
sys::ShellService &Shell() { return inForce<sys::DesktopShellService>(&ServiceSet::shell); }
sys::PowerService &Power() { return inForce<sys::LogindPowerService>(&ServiceSet::power); }
ui::ColorDialogService &ColorDialogs() { return inForce<ui::QtColorDialogService>(&ServiceSet::colorDialog); }

report::ReportPreview &ReportPreviewer()
{
    // The real preview reports its errors through ShowError.
    static report::WindowReportPreview real([](const QString &text) { ShowError(text); });
    ServiceSet &s = Services();
    if (!s.reportPreview)
        s.reportPreview = &real;
    return *s.reportPreview;
}
