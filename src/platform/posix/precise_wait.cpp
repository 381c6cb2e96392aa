#include "posix/precise_wait.h"

#include "base/staged_wait.h"
#include "posix/posix.h"

namespace frostwhim {

void WaitFor(std::uint16_t ms, const WaitHooks& hooks, const SignalWake& wake) {
  const std::int64_t deadline = MonotonicNowNs() + static_cast<std::int64_t>(ms) * 1'000'000;
  for (;;) {
    if (hooks.service) hooks.service();
    const std::int64_t now = MonotonicNowNs();
    const WaitStep step = NextWaitStep(now, deadline, hooks.dueNs ? hooks.dueNs() : 0);
    switch (step.stage) {
      case WaitStage::kDone:
        return;
      case WaitStage::kBulk: {
        // A poll, so that any signal wakes it through the pipe.
        const timespec timeout = TimespecOf(step.untilNs - now);
        pollfd woken{wake.readFd(), POLLIN, 0};
        if (PollFor(&woken, wake.readFd() >= 0 ? 1 : 0, &timeout) > 0) wake.drain();
        break;
      }
      case WaitStage::kNear:
      case WaitStage::kLast:
        if (step.warmUp && hooks.warmUp) hooks.warmUp();
        SleepUntilNs(step.untilNs);
        break;
    }
  }
}

}  // namespace frostwhim
