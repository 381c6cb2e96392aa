// The terminal's tone device: the tone worker, playing on the sound card
// through SDL's audio (sdl/sdl_driver.h), with the terminal's signals kept
// off SDL's threads.
#pragma once

#include <memory>

#include "base/tone_worker.h"

namespace frostwhim {

std::unique_ptr<ToneDriver> MakeTerminalToneDriver();

using ToneDevice = ToneWorkerOn<MakeTerminalToneDriver>;

}  // namespace frostwhim
