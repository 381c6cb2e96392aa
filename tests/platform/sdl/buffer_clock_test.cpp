#include "sdl/buffer_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace frostwhim {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr int kFrames = 960;
constexpr std::int64_t kPeriodNs = 20 * kMs;  // 960 frames at 48 kHz
constexpr std::int64_t kLatencyNs = kPeriodNs + 2 * kMs;

struct Played {
  std::vector<BufferClock::Window> windows;
  // The frame at which a change asked for at `ns` lands, counted from the
  // first buffer: what the sound card's capture would show.
  double FrameOf(std::int64_t ns) const {
    for (std::size_t k = 0; k < windows.size(); ++k) {
      const auto& w = windows[k];
      if (ns >= w.fromNs && ns < w.toNs) {
        return k * kFrames + static_cast<double>(ns - w.fromNs) * kFrames / (w.toNs - w.fromNs);
      }
    }
    ADD_FAILURE() << "no window holds " << ns;
    return 0;
  }
};

// Callback moments for 40 s of buffers.
Played Drive(const std::function<std::int64_t(int, std::mt19937&)>& callbackAt) {
  std::mt19937 random(7);
  BufferClock clock(kPeriodNs, kLatencyNs);
  Played run;
  for (int k = 0; k < 2000; ++k) run.windows.push_back(clock.Next(callbackAt(k, random)));
  return run;
}

TEST(BufferClock, WindowsFollowEachOtherWithoutGapsAndLagTheCallbacks) {
  BufferClock clock(kPeriodNs, kLatencyNs);
  std::int64_t lastTo = 0;
  for (int k = 0; k < 300; ++k) {
    const std::int64_t now = 5'000 * kMs + k * kPeriodNs;
    const BufferClock::Window w = clock.Next(now);
    if (k > 0) {
      EXPECT_EQ(w.fromNs, lastTo) << k;
    }
    EXPECT_EQ(w.toNs - w.fromNs, kPeriodNs) << k;
    EXPECT_EQ(w.toNs, now + kPeriodNs - kLatencyNs) << k;  // everything in it has been asked for
    lastTo = w.toNs;
  }
}

// Whatever the callbacks' jitter, a note of d ms spans d ms of samples at
// the card's own mean pace, to a small fraction of a buffer.
TEST(BufferClock, ToneLengthsKeepToTheCardsPaceDespiteJitter) {
  struct Case {
    const char* name;
    double truePeriodMs;
    double withinMs;
    std::function<std::int64_t(int, std::mt19937&)> callbackAt;
  };
  std::int64_t sleptNs = 0;
  const Case cases[] = {
      // A card's clock, each callback late by up to 1.5 ms of scheduling.
      {"card", 20.0, 0.5,
       [](int k, std::mt19937& r) {
         return 1000 * kMs + k * kPeriodNs + std::uniform_int_distribution<std::int64_t>(0, 1500'000)(r);
       }},
      // A driver that sleeps a period after each buffer: a little slow, and
      // each gap its own, so that its pace itself wanders a little.
      {"sleeping driver", 20.12, 1.5, [&sleptNs](int k, std::mt19937& r) {
         if (k == 0) sleptNs = 1000 * kMs;
         sleptNs += kPeriodNs + std::uniform_int_distribution<std::int64_t>(40'000, 200'000)(r);
         return sleptNs;
       }},
  };
  for (const Case& c : cases) {
    const Played run = Drive(c.callbackAt);
    const double framesPerMs = static_cast<double>(kFrames) / c.truePeriodMs;
    double worstMs = 0;
    // Notes from 2 s in (the loop locks within the first) to near the end.
    for (std::int64_t at = 3000 * kMs; at < 38'000 * kMs; at += 97 * kMs) {
      for (std::int64_t noteMs : {138, 275, 413, 550, 1100}) {
        const double frames = run.FrameOf(at + noteMs * kMs) - run.FrameOf(at);
        worstMs = std::max(worstMs, std::abs(frames / framesPerMs - noteMs));
      }
    }
    EXPECT_LT(worstMs, c.withinMs) << c.name;
  }
}

TEST(BufferClock, AfterAStallStartsAfreshFromTheNextCallback) {
  BufferClock clock(kPeriodNs, kLatencyNs);
  std::int64_t now = 1000 * kMs;
  for (int k = 0; k < 200; ++k, now += kPeriodNs) clock.Next(now);
  now += 3000 * kMs;  // stopped with Ctrl-Z, say
  const BufferClock::Window w = clock.Next(now);
  EXPECT_EQ(w.fromNs, now - kLatencyNs);
  EXPECT_EQ(w.toNs, now + kPeriodNs - kLatencyNs);
}

}  // namespace
}  // namespace frostwhim
