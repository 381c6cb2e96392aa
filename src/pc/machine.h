// What the PC itself fixes, and every edition keeps to: the clock its timer
// counts, the divisor a tone is sounded at (and so the lowest tone there
// is), and the exit codes of the PC's program.
#pragma once

#include <cstdint>

namespace frostwhim {

// The timer's input clock, 14.31818 MHz / 12, to the nearest hertz: what
// its counts are in.
inline constexpr std::uint32_t kPitClockHz = 1193182;
// A tone's divisor is worked out from the clock as the PC's BASIC and
// Pascal did, 1193181 / hz rounded down, so that each pitch is the PC's
// own: the timer then sounds 1193181 / divisor.
inline constexpr std::uint32_t kToneClockHz = 1193181;

// The timer's divisor for a tone of `hz`, or 0 where its 16-bit counter
// cannot divide the clock down that far.
constexpr std::uint16_t ToneDivisor(std::uint16_t hz) {
  const std::uint32_t divisor = hz == 0 ? 0x10000 : kToneClockHz / hz;
  return divisor > 0xFFFF ? 0 : static_cast<std::uint16_t>(divisor);
}

// The PC cannot sound 18 Hz or less: the speaker stays as it was.
inline constexpr std::uint16_t kHighestSilentToneHz = kToneClockHz / 0x10000;
static_assert(ToneDivisor(kHighestSilentToneHz) == 0 && ToneDivisor(kHighestSilentToneHz + 1) != 0);

// The end of the show, and a Ctrl-Break (Ctrl-C) that ended it early.
inline constexpr int kExitShown = 0;
inline constexpr int kExitBreak = 255;

}  // namespace frostwhim
