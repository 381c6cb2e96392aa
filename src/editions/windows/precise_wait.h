// The wait behind Pause: to a deadline on the performance counter, in the
// stages of base/staged_wait.h, never shorter than asked and without
// spinning, on a high-resolution waitable timer where Windows has one (10,
// version 1803, and later).
#pragma once

#include <cstdint>

namespace frostwhim {

// The performance counter, in nanoseconds.
std::int64_t MonotonicNowNs();
// Returns at `deadlineNs` (MonotonicNowNs's clock) or just after it.
void WaitUntilNs(std::int64_t deadlineNs);
// Sleeps about `ns` (a coarse wait, for the sound device's pacing); may end
// a little late, never early.
void SleepForNs(std::int64_t ns);

}  // namespace frostwhim
