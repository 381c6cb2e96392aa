/*
 * Carries pitch changes through a ring from one thread to another and splits each buffer at the
 * samples where they fall. Ask fills an entry and then publishes it through written_; Render
 * consumes entries and frees them through read_. When the ring is full, only the latest pitch
 * survives.
 */
#include "pc/tone_changes.h"

#include <algorithm>

namespace frostwhim {

void ToneChanges::Ask(std::int64_t atNs, double pitchHz) {
  const auto milliHz = static_cast<std::uint32_t>(pitchHz * 1000.0 + 0.5);
  latestMilliHz_ = milliHz;
  const std::size_t written = written_.load(std::memory_order_relaxed);
  // The counters are not wrapped, so their difference is the fill: 70 written and 10 read leave 60
  // waiting.
  if (written - read_.load(std::memory_order_acquire) >= kChanges) {
    overrun_ = true;  // nobody is reading: the reader jumps to the latest
    return;
  }
  changes_[written % kChanges] = Change{atNs, milliHz};
  written_.store(written + 1, std::memory_order_release);
}

void ToneChanges::Render(ToneSynth& synth, float* out, int frames, std::int64_t fromNs, std::int64_t toNs,
                         bool silenced) {
  const std::int64_t span = std::max<std::int64_t>(toNs - fromNs, 1);
  if (overrun_.exchange(false)) {
    read_ = written_.load();
    synth.SetPitch(latestMilliHz_ / 1000.0);
  }
  int rendered = 0;
  std::size_t read = read_.load(std::memory_order_relaxed);
  const std::size_t written = written_.load(std::memory_order_acquire);
  for (; read != written; ++read) {
    const Change change = changes_[read % kChanges];
    if (change.atNs >= toNs) break;  // for a later buffer
    // In a 10 ms window of 480 frames, a change 2.5 ms in lands on sample 120.
    const std::int64_t offset = change.atNs <= fromNs ? 0 : (change.atNs - fromNs) * frames / span;
    const int at = static_cast<int>(std::min<std::int64_t>(offset, frames));
    if (at > rendered) {
      synth.Render(out + rendered, at - rendered);
      rendered = at;
    }
    synth.SetPitch(change.milliHz / 1000.0);
  }
  read_.store(read, std::memory_order_release);
  if (silenced) synth.SetPitch(0.0);
  synth.Render(out + rendered, frames - rendered);
}

}  // namespace frostwhim
