// The tone changes a show asks for, each with its moment, on their way from
// the show's thread to the thread that fills the sound card's buffers (one
// writer, one reader, no lock, so a sound thread stuck in a device can never
// hold the show). The reader places each change on the sample that stands for
// its moment, so a tone lasts as many samples as its note is long, however
// the buffers are paced. Pure; every sound device runs it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pc/tone_synth.h"

namespace frostwhim {

class ToneChanges {
 public:
  // The show's thread: pitchHz of 0 silences; `atNs` on the clock the
  // reader's windows are given in.
  void Ask(std::int64_t atNs, double pitchHz);

  // The sound thread: renders `frames` samples standing for the moments
  // fromNs to toNs, applying every change asked for before toNs at its own
  // sample (those before fromNs at the first); later changes wait for a later
  // window. `silenced` fades to silence after the changes (the program is
  // stopped).
  void Render(ToneSynth& synth, float* out, int frames, std::int64_t fromNs, std::int64_t toNs, bool silenced = false);

 private:
  struct Change {
    std::int64_t atNs;
    std::uint32_t milliHz;
  };
  // Two seconds of the show's fastest changes: only a reader that has stopped
  // reading fills it, and then it jumps to the latest pitch.
  static constexpr std::size_t kChanges = 64;
  Change changes_[kChanges]{};
  std::atomic<std::size_t> written_{0};
  std::atomic<std::size_t> read_{0};
  std::atomic<std::uint32_t> latestMilliHz_{0};
  std::atomic<bool> overrun_{false};
};

}  // namespace frostwhim
