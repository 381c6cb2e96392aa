/*
 * Checks how a wait is cut into ever shorter sleeps as its deadline nears, without really
 * sleeping. NextWaitStep is given the time as a number and answers with a stage, the moment to
 * sleep until and whether to warm up. The first test asks it about single moments on and around
 * the stage limits. The second feeds each answer back in as the new time, with a chosen error,
 * until the wait is done.
 */
#include "base/staged_wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace frostwhim {
namespace {

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000'000;
// Ten seconds leaves room for moments 1200 ms before the deadline to stay above 0, which as a wake
// time means that nothing is due.
constexpr std::int64_t kDeadlineNs = 10'000 * kMs;

struct StepCase {
  const char* name;
  std::int64_t nowNs;
  std::int64_t wakeNs;
  WaitStep step;
};

TEST(StagedWait, EachMomentOfAWaitHasItsStep) {
  // The limits lie 2 ms and 150 us before the deadline, and a moment exactly on a limit already
  // belongs to the later stage. Warming up needs more than 60 us: 61 us left gets it, 60 us does
  // not. A wake time can only shorten the bulk, and one already past gives the present moment, not
  // an earlier one.
  constexpr std::int64_t d = kDeadlineNs;
  const StepCase cases[] = {
      {"far off: the bulk, to its end", d - 1100 * kMs, 0, {WaitStage::kBulk, d - 2 * kMs, false}},
      {"just over the bulk's end", d - 2 * kMs - 1, 0, {WaitStage::kBulk, d - 2 * kMs, false}},
      {"woken from the bulk to see to something", d - 1100 * kMs, d - 500 * kMs, {WaitStage::kBulk, d - 500 * kMs, false}},
      {"something due after the bulk's end", d - 1100 * kMs, d - 1 * kMs, {WaitStage::kBulk, d - 2 * kMs, false}},
      {"something overdue: at once", d - 1100 * kMs, d - 1200 * kMs, {WaitStage::kBulk, d - 1100 * kMs, false}},
      {"at the bulk's end: the short sleep", d - 2 * kMs, 0, {WaitStage::kNear, d - 150 * kUs, false}},
      {"a late bulk, within the short stage", d - 1 * kMs, 0, {WaitStage::kNear, d - 150 * kUs, false}},
      {"the short stages wait for nothing due", d - 1 * kMs, d - 1 * kMs + 1, {WaitStage::kNear, d - 150 * kUs, false}},
      {"at the last sleep's start, with time to warm up", d - 150 * kUs, 0, {WaitStage::kLast, d, true}},
      {"a late short sleep, still with time to warm up", d - 61 * kUs, 0, {WaitStage::kLast, d, true}},
      {"too near to warm up", d - 60 * kUs, 0, {WaitStage::kLast, d, false}},
      {"a nanosecond before", d - 1, 0, {WaitStage::kLast, d, false}},
      {"the deadline itself", d, 0, {WaitStage::kDone, d, false}},
      {"the deadline passed (a late wake)", d + 3 * kMs, 0, {WaitStage::kDone, d, false}},
  };
  for (const StepCase& c : cases) {
    const WaitStep step = NextWaitStep(c.nowNs, kDeadlineNs, c.wakeNs);
    EXPECT_EQ(step.stage, c.step.stage) << c.name;
    EXPECT_EQ(step.untilNs, c.step.untilNs) << c.name;
    EXPECT_EQ(step.warmUp, c.step.warmUp) << c.name;
  }
}

// A whole wait on a hand-stepped clock: each sleep ends when it was asked
// to, moved by the next of `wakeLateNs` (later, or earlier for a wake by a
// signal).
struct WaitRun {
  std::vector<WaitStage> stages;
  std::int64_t endedNs;
};

WaitRun WaitOnSteppedClock(std::int64_t startNs, std::int64_t deadlineNs, const std::vector<std::int64_t>& wakeLateNs) {
  WaitRun run;
  std::int64_t nowNs = startNs;
  for (;;) {
    const WaitStep step = NextWaitStep(nowNs, deadlineNs);
    if (step.stage == WaitStage::kDone) break;
    run.stages.push_back(step.stage);
    const std::size_t sleep = run.stages.size() - 1;
    // The unforeseen stage is already recorded, so the comparison of stages fails instead of the
    // loop running on.
    if (sleep >= wakeLateNs.size()) break;  // more sleeps than the case foresaw
    nowNs = step.untilNs + wakeLateNs[sleep];
  }
  run.endedNs = nowNs;
  return run;
}

struct RunCase {
  const char* name;
  std::vector<std::int64_t> wakeLateNs;
  std::vector<WaitStage> stages;
  std::int64_t endsLateNs;
};

TEST(StagedWait, AWholeWaitEndsAtItsDeadlineOrAsLittleAfterAsItsLastSleep) {
  using S = WaitStage;
  // Late sleeps skip stages. The bulk should end 2000 us before the deadline: 1900 us late leaves
  // 100 us, inside the last stage, and 2500 us late is 500 us past the end. Waking 500 ms early
  // leaves 502 ms, so a second bulk follows.
  const RunCase cases[] = {
      {"every sleep on time", {0, 0, 0}, {S::kBulk, S::kNear, S::kLast}, 0},
      {"every sleep a little late", {100 * kUs, 20 * kUs, 5 * kUs}, {S::kBulk, S::kNear, S::kLast}, 5 * kUs},
      {"a bulk late into the last stage", {1900 * kUs, 5 * kUs}, {S::kBulk, S::kLast}, 5 * kUs},
      {"a bulk late past the deadline", {2500 * kUs}, {S::kBulk}, 500 * kUs},
      {"a signal wakes the bulk early", {-500 * kMs, 0, 0, 0}, {S::kBulk, S::kBulk, S::kNear, S::kLast}, 0},
  };
  const std::int64_t startNs = kDeadlineNs - 1100 * kMs;
  for (const RunCase& c : cases) {
    const WaitRun run = WaitOnSteppedClock(startNs, kDeadlineNs, c.wakeLateNs);
    EXPECT_EQ(run.stages, c.stages) << c.name;
    EXPECT_EQ(run.endedNs - kDeadlineNs, c.endsLateNs) << c.name;
  }
}

}  // namespace
}  // namespace frostwhim
