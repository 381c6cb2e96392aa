// Which stretch of the wall clock each of the sound card's buffers stands
// for. The card asks for buffers at its own steady rate, but the callbacks
// that fill them come with the scheduler's jitter (and, with drivers that
// pace themselves by sleeping, a little slow). Placing tone changes by the
// raw callback times would stretch or squeeze a tone by that jitter, so the
// times are smoothed by a delay-locked loop that follows the card's true
// pace: a tone then lasts as many samples as its note is long at that pace.
// Pure; the sound device runs it in its callback.
#pragma once

#include <cstdint>

namespace frostwhim {

class BufferClock {
 public:
  struct Window {
    std::int64_t fromNs;  // the buffer's first sample stands for this moment
    std::int64_t toNs;    // and the next buffer's first sample for this one
  };

  // latencyNs: how far behind the wall clock the buffers play. It must cover
  // a period and the callbacks' jitter, so that every change inside a window
  // has been asked for by the time that window is filled.
  BufferClock(std::int64_t nominalPeriodNs, std::int64_t latencyNs);

  // For the buffer whose callback came at `nowNs`.
  Window Next(std::int64_t nowNs);

 private:
  double nominalPeriodNs_;
  double latencyNs_;
  bool running_ = false;
  double startedNs_ = 0;
  double expectedNs_ = 0;  // when the next callback is due, smoothed
  double periodNs_ = 0;    // the card's pace as the loop sees it
};

}  // namespace frostwhim
