// The terminal's precise wait: woken early by any signal the terminal
// catches, through its wake-up pipe.
#pragma once

#include <cstdint>

#include "posix/precise_wait.h"
#include "terminal/signals.h"

namespace frostwhim {

inline void WaitFor(std::uint16_t ms, const WaitHooks& hooks) { WaitFor(ms, hooks, SignalWake{WakeFd, DrainWake}); }

}  // namespace frostwhim
