// The Windows edition's tone device: the tone worker, playing on the sound
// card through the system's wave output (winmm, wave_out_driver.cpp). Every
// call into it is made on the worker's thread, so that a device whose calls
// hang can neither slow the show nor hold its end. That thread writes the
// buffers at the pace of the performance counter, the show's own clock, and
// each tone change lands on the sample that stands for the moment it was
// asked for: every tone lasts as many samples as its note is long, whether
// the device takes its buffers at a steady rate or in bursts.
#pragma once

#include <memory>

#include "base/tone_worker.h"

namespace frostwhim {

std::unique_ptr<ToneDriver> MakeWaveOutDriver();

using ToneDevice = ToneWorkerOn<MakeWaveOutDriver>;

}  // namespace frostwhim
