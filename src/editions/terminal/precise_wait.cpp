#include "terminal/precise_wait.h"

#include <algorithm>

#include "terminal/posix.h"
#include "terminal/signals.h"

namespace frostwhim {
namespace {

// A wait polls (so that a signal wakes it) to 2 ms before its deadline:
// the kernel lets a poll run late by a thousandth of its timeout, 1.1 ms at
// 1100 ms. Then it sleeps to 150 us before the deadline, and from there to
// the deadline itself: a processor wakes sooner from a short sleep (it
// idles less deeply), 15-25 us late instead of 35 us from 2 ms here.
constexpr std::int64_t kPollUntilNs = 2'000'000;
constexpr std::int64_t kLastSleepNs = 150'000;
// Between the two sleeps the screen's update path is warmed up (about
// 12 us), when there is time for it.
constexpr std::int64_t kWarmUpLeastNs = 60'000;

}  // namespace

void WaitFor(std::uint16_t ms, const WaitHooks& hooks) {
  const std::int64_t deadline = MonotonicNowNs() + static_cast<std::int64_t>(ms) * 1'000'000;
  for (;;) {
    if (hooks.service) hooks.service();
    const std::int64_t left = deadline - MonotonicNowNs();
    if (left <= 0) return;
    if (left > kPollUntilNs) {
      // The bulk of the wait, woken by any signal through the pipe.
      std::int64_t sleepNs = left - kPollUntilNs;
      const std::int64_t due = hooks.dueNs ? hooks.dueNs() : 0;
      if (due != 0) sleepNs = std::clamp<std::int64_t>(due - MonotonicNowNs(), 0, sleepNs);
      const timespec timeout = TimespecOf(sleepNs);
      pollfd wake{WakeFd(), POLLIN, 0};
      if (PollFor(&wake, WakeFd() >= 0 ? 1 : 0, &timeout) > 0) DrainWake();
      continue;
    }
    if (left <= kLastSleepNs && left > kWarmUpLeastNs && hooks.warmUp) hooks.warmUp();
    SleepUntilNs(left > kLastSleepNs ? deadline - kLastSleepNs : deadline);
  }
}

}  // namespace frostwhim
