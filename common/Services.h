#pragma once

namespace ui {
class MessageService;
class ColorDialogService;
}
namespace report {
class ReportPreview;
}
namespace sys {
class InputMethodService;
class PowerService;
class ShellService;
} // namespace sys
namespace video {
class VideoBackend;
}
namespace camera {
class CameraProvider;
}
namespace okcard {
class CardLibrary;
}

// The platform services the programs use through interfaces. At start-up they hold the real
// implementations; a test swaps in fakes (and puts the previous ones back).
struct ServiceSet
{
    ui::MessageService *messages = nullptr;
    sys::InputMethodService *inputMethods = nullptr;
    sys::ShellService *shell = nullptr;
    sys::PowerService *power = nullptr;
    ui::ColorDialogService *colorDialog = nullptr;
    report::ReportPreview *reportPreview = nullptr;
    video::VideoBackend *video = nullptr;
    camera::CameraProvider *cameras = nullptr;
    okcard::CardLibrary *card = nullptr;
};

// The set in force. Members never set are filled with the real implementations on first use.
ServiceSet &Services();
ui::MessageService &Messages();
sys::InputMethodService &InputMethods();
sys::ShellService &Shell();
sys::PowerService &Power();
ui::ColorDialogService &ColorDialogs();
report::ReportPreview &ReportPreviewer();
// The machine's video devices (a test puts its test-pattern backend here).
video::VideoBackend &VideoDevices();
// The digital cameras attached to the machine.
camera::CameraProvider &Cameras();
// The capture card. No card's own library is driven on this system: the card is the simulated
// one, whose parameters are kept in SimCard.ini beside the program.
okcard::CardLibrary &CaptureCard();
