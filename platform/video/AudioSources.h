#pragma once

#include "platform/video/VideoTypes.h"

namespace video {

// The machine's sound inputs as GStreamer's device monitor sees them ("Audio/Source"), with the
// pipeline text that opens each one (`descriptions`, one per device, same order). Monitors of
// outputs are left out: they record what the speakers play, not a microphone or line. Sorted by
// name so that stored positions keep their meaning between runs.
QList<AudioDeviceInfo> ScanAudioSources(QStringList *descriptions);

} // namespace video
