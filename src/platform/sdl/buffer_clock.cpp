#include "sdl/buffer_clock.h"

#include <cmath>

namespace frostwhim {
namespace {

// The loop's bandwidth: wide for the first second so that it locks before
// the first note (the title alone stays a second), then narrow, so that a
// late callback moves the smoothed time by a few hundredths of its lateness.
constexpr double kLockingBandwidthHz = 2.0;
constexpr double kLockedBandwidthHz = 0.5;
constexpr double kLockingNs = 1e9;

// A callback this many periods off the expected time means a stall (the
// program was stopped, the card paused): start afresh from it.
constexpr double kStallPeriods = 4.0;

constexpr double kPi = 3.14159265358979323846;

}  // namespace

BufferClock::BufferClock(std::int64_t nominalPeriodNs, std::int64_t latencyNs)
    : nominalPeriodNs_(static_cast<double>(nominalPeriodNs)), latencyNs_(static_cast<double>(latencyNs)) {}

BufferClock::Window BufferClock::Next(std::int64_t nowNs) {
  const double now = static_cast<double>(nowNs);
  double from;
  if (!running_ || std::fabs(now - expectedNs_) > kStallPeriods * nominalPeriodNs_) {
    running_ = true;
    startedNs_ = now;
    periodNs_ = nominalPeriodNs_;
    from = now;
    expectedNs_ = now + periodNs_;
  } else {
    // A second-order loop: the error moves the time and, more slowly, the
    // period.
    const double bandwidthHz = now - startedNs_ < kLockingNs ? kLockingBandwidthHz : kLockedBandwidthHz;
    const double omega = 2 * kPi * bandwidthHz * periodNs_ / 1e9;
    const double error = now - expectedNs_;
    from = expectedNs_;
    expectedNs_ += periodNs_ + std::sqrt(2.0) * omega * error;
    periodNs_ += omega * omega * error;
  }
  return Window{static_cast<std::int64_t>(std::llround(from - latencyNs_)),
                static_cast<std::int64_t>(std::llround(expectedNs_ - latencyNs_))};
}

}  // namespace frostwhim
