#include "common/Services.h"

#include "common/AppPaths.h"
#include "platform/camera/CameraProvider.h"
#include "platform/okcard/SimulatedCard.h"
#include "platform/video/VideoBackend.h"

#include <memory>

// The capture devices apart from the other services: a program that shows examinations but
// captures none (the viewer) links none of the camera, card or device code, nor the libraries
// that code needs.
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
