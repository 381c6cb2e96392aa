// The wait behind Pause in the editions that sleep on a clock of their own
// (the terminal's and the Windows console's): never shorter than asked, and
// as little late as the system's sleeps allow. A long sleep wakes late by
// more than a short one (the system rounds it to its tick, or stretches it by
// its slack, and the processor idles more deeply in it), so a wait sleeps in
// stages: the bulk of it to a little before the deadline, then a short sleep
// to just before it, then the last one to the deadline itself. Whatever the
// bulk ran late is taken up by the short stages, and the last sleep is short
// enough to end on time.
//
// Pure: each edition reads its own clock, asks NextWaitStep what to do and
// sleeps as it is told, until the step says the wait is done.
#pragma once

#include <cstdint>

namespace frostwhim {

struct StagedWait {
  // The bulk of a wait ends this long before the deadline: more than the
  // bulk's sleep can run late, so that it never sleeps past the deadline.
  std::int64_t bulkEndsBeforeNs;
  // The last sleep starts this long before the deadline: short enough to
  // wake on time.
  std::int64_t lastSleepNs;
  // Before the last sleep there is time to warm up what runs after the wait
  // (the screen's update) when at least this much is left.
  std::int64_t warmUpLeastNs;
};

// The poll behind the terminal's bulk runs late by a thousandth of its
// timeout, and the system's tick rounds a long timer on Windows: the bulk
// stops well before both matter. The warm-up takes a small part of the
// last stage.
inline constexpr StagedWait kPauseWait{2'000'000, 150'000, 60'000};

enum class WaitStage {
  kDone,  // the deadline has come
  kBulk,  // the long sleep; one that a signal may wake early
  kNear,  // the short sleep to just before the deadline
  kLast,  // the last sleep, to the deadline itself
};

struct WaitStep {
  WaitStage stage;
  // Sleep until this moment, on the deadline's clock (the deadline itself
  // once done).
  std::int64_t untilNs;
  // The last stage only: there is time to warm up before sleeping.
  bool warmUp;
};

// What a wait to `deadlineNs` does next when its clock reads `nowNs`.
// `wakeNs`, when not 0, is a moment at which the caller wants to be woken
// from the bulk to see to something (the bulk then ends there, or at once
// when it has passed); the short stages do not wait for anything.
constexpr WaitStep NextWaitStep(std::int64_t nowNs, std::int64_t deadlineNs, std::int64_t wakeNs = 0,
                                const StagedWait& policy = kPauseWait) {
  const std::int64_t leftNs = deadlineNs - nowNs;
  if (leftNs <= 0) return {WaitStage::kDone, deadlineNs, false};
  if (leftNs > policy.bulkEndsBeforeNs) {
    std::int64_t untilNs = deadlineNs - policy.bulkEndsBeforeNs;
    if (wakeNs != 0 && wakeNs < untilNs) untilNs = wakeNs < nowNs ? nowNs : wakeNs;
    return {WaitStage::kBulk, untilNs, false};
  }
  if (leftNs > policy.lastSleepNs) return {WaitStage::kNear, deadlineNs - policy.lastSleepNs, false};
  return {WaitStage::kLast, deadlineNs, leftNs > policy.warmUpLeastNs};
}

}  // namespace frostwhim
