#include "dos/pit_clock.h"

#include "dos/pc_hardware.h"

namespace frostwhim::dos {
namespace {

constexpr std::uint16_t kChannel0 = 0x40;
constexpr std::uint16_t kChannel2 = 0x42;
constexpr std::uint16_t kTimerControl = 0x43;
constexpr std::uint16_t kSpeakerGate = 0x61;
constexpr std::uint16_t kInterruptController = 0x20;
// Control words: channel, low then high byte, mode, binary counting.
constexpr std::uint8_t kChannel0RateGenerator = 0x34;
constexpr std::uint8_t kChannel0SquareWave = 0x36;
constexpr std::uint8_t kChannel0Latch = 0x00;
// The 8254's read-back: channel 0's status latched, its count not.
constexpr std::uint8_t kChannel0Status = 0xE2;
constexpr std::uint8_t kChannel2SquareWave = 0xB6;
constexpr std::uint8_t kReadRequests = 0x0A;  // the controller's next read gives its request register
// The BIOS's tick count, at 0040:006Ch, and the count at which it starts a
// new day.
constexpr std::uint16_t kBiosData = 0x40;
constexpr std::uint16_t kTickCount = 0x6C;
constexpr std::uint32_t kTicksADay = 0x1800B0;
// How long to look for a tick before giving up on it: far more than a
// tick on any PC, so that a machine whose tick stands still does not hang.
constexpr std::uint32_t kTickWaitLooks = 1u << 27;

void ProgramChannel0(std::uint8_t control) {
  // Just after a tick, so that the restarted count costs the BIOS's time
  // of day nothing.
  const std::uint32_t before = Peek32(kBiosData, kTickCount);
  for (std::uint32_t look = 0; look < kTickWaitLooks && Peek32(kBiosData, kTickCount) == before; ++look) {
  }
  DisableInterrupts();
  Out8(kTimerControl, control);
  Out8(kChannel0, 0);  // 0 is the divisor 65536, the BIOS's own
  Out8(kChannel0, 0);
  EnableInterrupts();
}

struct TimerReading {
  std::uint32_t ticks;
  std::uint16_t phase;  // counts since the last tick
};

TimerReading ReadTimer() {
  DisableInterrupts();
  Out8(kTimerControl, kChannel0Latch);
  const std::uint8_t low = In8(kChannel0);
  const std::uint8_t high = In8(kChannel0);
  Out8(kInterruptController, kReadRequests);
  const bool tickPending = (In8(kInterruptController) & 1) != 0;
  std::uint32_t ticks = Peek32(kBiosData, kTickCount);
  EnableInterrupts();
  const auto count = static_cast<std::uint16_t>(low | high << 8);
  const auto phase = static_cast<std::uint16_t>(0x10000 - count);
  // The count has started again but the BIOS has not yet counted the tick.
  if (tickPending && phase < 0x8000) ++ticks;
  return {ticks, phase};
}

// Channel 0's mode as its status gives it: 2 for a rate generator, 3 for
// the square wave; a status that is neither (no read-back on this timer)
// counts as the BIOS's square wave.
std::uint8_t Channel0Mode() {
  DisableInterrupts();
  Out8(kTimerControl, kChannel0Status);
  const std::uint8_t status = In8(kChannel0);
  EnableInterrupts();
  const bool lowThenHigh = (status & 0x30) == 0x30;
  const std::uint8_t mode = (status >> 1) & 0x03;  // 6 and 7 are 2 and 3 again
  return lowThenHigh && mode == 2 ? 2 : 3;
}

}  // namespace

void PitClock::Start() {
  foundMode_ = Channel0Mode();
  ProgramChannel0(kChannel0RateGenerator);
  const TimerReading now = ReadTimer();
  lastTicks_ = now.ticks;
  lastPhase_ = now.phase;
  counts_ = 0;
}

void PitClock::Stop() const {
  ProgramChannel0(foundMode_ == 2 ? kChannel0RateGenerator : kChannel0SquareWave);
}

std::uint64_t PitClock::NowCounts() {
  const TimerReading now = ReadTimer();
  std::uint32_t ticks = now.ticks - lastTicks_;
  if (now.ticks < lastTicks_) ticks = now.ticks + (kTicksADay - lastTicks_);  // midnight
  const std::int64_t step = (static_cast<std::int64_t>(ticks) << 16) + now.phase - lastPhase_;
  if (step <= 0) return counts_;
  lastTicks_ = now.ticks;
  lastPhase_ = now.phase;
  counts_ += static_cast<std::uint64_t>(step);
  return counts_;
}

void PitClock::WaitMs(std::uint16_t ms) {
  // ms * 1193.182 without a 64-bit division: ms * 182 stays in 32 bits.
  const std::uint32_t counts = ms * (kPitClockHz / 1000) + ms * (kPitClockHz % 1000) / 1000;
  const std::uint64_t deadline = NowCounts() + counts;
  while (NowCounts() < deadline) {
  }
}

namespace {

void LoadChannel2(std::uint16_t divisor) {
  Out8(kTimerControl, kChannel2SquareWave);
  Out8(kChannel2, static_cast<std::uint8_t>(divisor & 0xFF));
  Out8(kChannel2, static_cast<std::uint8_t>(divisor >> 8));
}

}  // namespace

void SoundSpeaker(std::uint16_t divisor) {
  LoadChannel2(divisor);
  Out8(kSpeakerGate, In8(kSpeakerGate) | 0x03);
}

void SilenceSpeaker() { Out8(kSpeakerGate, In8(kSpeakerGate) & ~0x03); }

void PrepareSpeaker(std::uint16_t divisor) {
  SilenceSpeaker();
  LoadChannel2(divisor);
}

}  // namespace frostwhim::dos
