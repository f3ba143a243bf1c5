#include "common/Services.h"

#include "common/AppPaths.h"
#include "common/Helpers.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/InputMethodService.h"
#include "platform/system/PowerService.h"
#include "platform/system/ShellService.h"
#include "platform/ui/ColorDialogService.h"
#include "platform/ui/MessageService.h"
#include "platform/camera/CameraProvider.h"
#include "platform/okcard/SimulatedCard.h"
#include "platform/video/VideoBackend.h"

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
    static report::WindowReportPreview real([](const QString &text) { ShowError(text); });
    ServiceSet &s = Services();
    if (!s.reportPreview)
        s.reportPreview = &real;
    return *s.reportPreview;
}


video::VideoBackend &VideoDevices()
{
    static const std::unique_ptr<video::VideoBackend> real = video::createV4l2Backend();
    ServiceSet &s = Services();
    if (!s.video)
        s.video = real.get();
    return *s.video;
}

camera::CameraProvider &Cameras()
{
    static const std::unique_ptr<camera::CameraProvider> real = camera::createGPhotoProvider();
    ServiceSet &s = Services();
    if (!s.cameras)
        s.cameras = real.get();
    return *s.cameras;
}

okcard::CardLibrary &CaptureCard()
{
    ServiceSet &s = Services();
    if (!s.card) {
        static okcard::SimulatedCard real(AppPath(QStringLiteral("SimCard.ini")));
        s.card = &real;
    }
    return *s.card;
}
