#include "pc/tone_changes.h"

#include <gtest/gtest.h>

#include <vector>

namespace frostwhim {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 480;              // a 10 ms buffer
constexpr std::int64_t kWindowNs = 10'000'000;

// What a synth plays when each (sample, pitch) change is made by hand at
// exactly that sample of one buffer.
std::vector<float> ByHand(ToneSynth& synth, std::vector<std::pair<int, double>> changes) {
  std::vector<float> out(kFrames);
  int at = 0;
  for (auto [sample, pitchHz] : changes) {
    synth.Render(out.data() + at, sample - at);
    at = sample;
    synth.SetPitch(pitchHz);
  }
  synth.Render(out.data() + at, kFrames - at);
  return out;
}

std::vector<float> Rendered(ToneChanges& changes, ToneSynth& synth, std::int64_t fromNs, bool silenced = false) {
  std::vector<float> out(kFrames);
  changes.Render(synth, out.data(), kFrames, fromNs, fromNs + kWindowNs, silenced);
  return out;
}

TEST(ToneChanges, EachChangeOnTheSampleOfItsMomentAndLaterOnesInTheirOwnWindow) {
  ToneChanges changes;
  changes.Ask(-5'000'000, 440.0);      // before the first window: its first sample
  changes.Ask(2'500'000, 0.0);         // 2.5 ms in: sample 120
  changes.Ask(7'000'000, 523.0);       // sample 336
  changes.Ask(kWindowNs, 330.0);       // the next window's first sample
  changes.Ask(kWindowNs + 1'000'000, 0.0);  // and its 48th

  ToneSynth synth(kRate), reference(kRate);
  EXPECT_EQ(Rendered(changes, synth, 0), ByHand(reference, {{0, 440.0}, {120, 0.0}, {336, 523.0}}));
  EXPECT_EQ(Rendered(changes, synth, kWindowNs), ByHand(reference, {{0, 330.0}, {48, 0.0}}));
  // Nothing more was asked for: the silence goes on.
  EXPECT_EQ(Rendered(changes, synth, 2 * kWindowNs), ByHand(reference, {}));
}

TEST(ToneChanges, AReaderThatFellBehindJumpsToTheLatestPitch) {
  ToneChanges changes;
  // Far more changes than the queue holds, none of them read.
  for (int i = 0; i < 1000; ++i) changes.Ask(i * 1'000'000, 200.0 + i);
  ToneSynth synth(kRate), reference(kRate);
  EXPECT_EQ(Rendered(changes, synth, 5'000'000'000), ByHand(reference, {{0, 1199.0}}));
  // The queue works again afterwards.
  changes.Ask(5'010'000'000 + 5'000'000, 0.0);
  EXPECT_EQ(Rendered(changes, synth, 5'010'000'000), ByHand(reference, {{240, 0.0}}));
}

TEST(ToneChanges, SilencedAfterTheChangesWhileTheProgramIsStopped) {
  ToneChanges changes;
  changes.Ask(0, 440.0);
  ToneSynth synth(kRate), reference(kRate);
  EXPECT_EQ(Rendered(changes, synth, 0, true), ByHand(reference, {{0, 440.0}, {0, 0.0}}));
  EXPECT_TRUE(synth.Silent());
}

}  // namespace
}  // namespace frostwhim
