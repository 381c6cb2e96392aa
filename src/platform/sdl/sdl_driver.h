// SDL's audio as a tone worker's driver (sdl_driver.cpp). SDL is loaded,
// and the device opened, on the worker's thread once the show asks for
// sounds, so that nothing waits for them and a silent show maps none of
// SDL; a missing library or a missing or failing device only makes the show
// silent. Every SDL call is made on the device's own threads: a sound server
// that never answers, or a device whose writes block, can hold them for
// good, and the show's thread never waits for them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/tone_worker.h"

namespace frostwhim {

struct SdlBuffers {
  // Every buffer wakes the sound thread, and on a virtual machine a wake-up
  // is dear, so a buffer is long: tones do not get coarser for it (each
  // change lands on its own sample), they only sound a little later, still
  // well inside what the eye accepts as in step with the syllable. A whole
  // number of milliseconds keeps drivers that pace themselves in
  // milliseconds (the disk driver) near the true rate.
  static constexpr int kBufferFrames = 960;
  static constexpr std::int64_t kBufferNs = std::int64_t{kBufferFrames} * 1'000'000'000 / kToneSampleRateHz;
  // How far the sound runs behind the show: a buffer, and a little for the
  // jitter of the callbacks, so that every change in a buffer's stretch has
  // been asked for when it is filled.
  static constexpr std::int64_t kLatencyNs = kBufferNs + 2'000'000;
};

// What the edition needs done on the threads SDL's sound runs on: how it
// keeps its signals to its own thread, what each thread needs before it runs
// deep code. Either may be empty.
struct SdlThreadHooks {
  // On the thread that opens the device, before SDL starts its own threads
  // from it (they start with its signal mask).
  std::function<void()> opening;
  // On SDL's audio thread, at every buffer before it is filled.
  std::function<void()> filling;
};

std::unique_ptr<ToneDriver> MakeSdlDriver(SdlThreadHooks hooks);

}  // namespace frostwhim
