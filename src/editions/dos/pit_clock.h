// The PC's programmable interval timer: channel 0 as the show's clock,
// channel 2 as the speaker's tone.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace frostwhim::dos {

// The show's clock, finer than the BIOS's 55 ms tick: the tick counter the
// BIOS keeps, and between two ticks channel 0's own count. Channel 0 runs
// as a rate generator (mode 2, counting down by one) at the BIOS's divisor
// of 65536, so the tick keeps its rate and the PC its time of day; the
// BIOS's square-wave mode counts down by two twice a tick, which a read
// cannot tell apart. Both changes of mode are made just after a tick, so
// that the tick under way loses nothing.
class PitClock {
 public:
  // Notes the mode channel 0 runs in (the BIOS's square wave, or a rate
  // generator already), then runs it as the clock.
  void Start();
  // Channel 0 back in the mode it was found in, at the same rate.
  void Stop() const;
  // Timer counts since Start; never goes back.
  std::uint64_t NowCounts();
  void WaitMs(std::uint16_t ms);

 private:
  std::uint8_t foundMode_ = 3;
  std::uint32_t lastTicks_ = 0;
  std::uint16_t lastPhase_ = 0;
  std::uint64_t counts_ = 0;
};

// Channel 2 into the speaker, gated at port 61h.
void SoundSpeaker(std::uint16_t divisor);
void SilenceSpeaker();
// Programs channel 2 with the gate shut, with the divisor of the first
// tone to come: an emulated speaker (DOSBox's) takes a new count only at
// the end of the period under way, so a channel never set up, or set up
// with another count, cuts the first tone short by up to that period.
void PrepareSpeaker(std::uint16_t divisor);
}  // namespace frostwhim::dos
