#pragma once

namespace ui {
class MessageService;
}
namespace sys {
class InputMethodService;
class ShellService;
} // namespace sys
namespace video {
class VideoBackend;
}

// The platform services the programs use through interfaces. At start-up they hold the real
// implementations; a test swaps in fakes (and puts the previous ones back).
struct ServiceSet
{
    ui::MessageService *messages = nullptr;
    sys::InputMethodService *inputMethods = nullptr;
    sys::ShellService *shell = nullptr;
    video::VideoBackend *video = nullptr;
};

// The set in force. Members never set are filled with the real implementations on first use.
ServiceSet &Services();
ui::MessageService &Messages();
sys::InputMethodService &InputMethods();
sys::ShellService &Shell();
// The machine's video devices (a test puts its test-pattern backend here).
video::VideoBackend &VideoDevices();
