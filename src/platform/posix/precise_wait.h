// The wait behind Pause: on the monotonic clock, in the stages of
// base/staged_wait.h, never shorter than asked, woken early only by a signal
// that needs seeing to.
#pragma once

#include <cstdint>
#include <functional>

namespace frostwhim {

struct WaitHooks {
  // Runs at every wake-up before the deadline; may throw to end the wait.
  std::function<void()> service;
  // Runs once, just before the last short sleep, when there is time for it.
  std::function<void()> warmUp;
  // When `service` next wants to run (monotonic ns), or 0 for no sooner
  // than a signal or the deadline.
  std::function<std::int64_t()> dueNs;
};

// How a signal wakes the wait: the read end of the pipe the edition's
// signal handlers write to (-1 while there is none), and its emptying once
// it woke the wait.
struct SignalWake {
  int (*readFd)();
  void (*drain)();
};

void WaitFor(std::uint16_t ms, const WaitHooks& hooks, const SignalWake& wake);

}  // namespace frostwhim
