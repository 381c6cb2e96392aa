/*
 * Plays one ToneSynth at a time through SetPitch and Render and judges it by the samples that come
 * back: pitch from zero crossings, loudness from peaks, fades from samples at chosen places. Each
 * Render goes on from where the last one stopped, so a test cuts a sound into stretches and
 * changes the pitch between them, and the order of those calls matters.
 */
#include "pc/tone_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace frostwhim {
namespace {

constexpr int kRate = 48000;

std::vector<float> Render(ToneSynth& synth, int frames) {
  std::vector<float> out(frames);
  synth.Render(out.data(), frames);
  return out;
}

// Frequency from the rising zero crossings, interpolated.
double MeasuredPitch(const std::vector<float>& samples) {
  // Negative means no crossing found yet; a real position is never below zero.
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      // A straight line between the two samples: from -0.1 to 0.3 the crossing lies 0.25 of a
      // sample after the first.
      const double at = i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  // n crossings enclose n - 1 whole periods, so at least two are needed or this divides zero by
  // zero.
  return (crossings - 1) * kRate / (last - first);
}

TEST(ToneSynth, PitchIsThePcTimersQuotient) {
  // The divisor is cut to a whole number: 1193181 / 440 is 2711.8, so 2711 is used and the pitch
  // comes out near 440.13 Hz.
  EXPECT_NEAR(PcTimerPitchHz(440), 1193181.0 / 2711, 1e-9);
  EXPECT_NEAR(PcTimerPitchHz(294), 1193181.0 / 4058, 1e-9);
  for (int hz : {294, 370, 659}) {
    ToneSynth synth(kRate);
    synth.SetPitch(PcTimerPitchHz(hz));
    Render(synth, 480);  // past the fade-in
    EXPECT_NEAR(MeasuredPitch(Render(synth, kRate / 2)), PcTimerPitchHz(hz), PcTimerPitchHz(hz) * 0.002) << hz;
  }
}

TEST(ToneSynth, PeakStaysAtHalfScaleOrBelow) {
  for (double hz : {19.0, 294.0, 659.0, 5000.0, 15000.0}) {
    ToneSynth synth(kRate);
    synth.SetPitch(hz);
    for (float sample : Render(synth, kRate / 4)) ASSERT_LE(std::fabs(sample), 0.5f) << hz;
  }
}

TEST(ToneSynth, StartsAndStopsWithARampNotAClick) {
  ToneSynth synth(kRate);
  synth.SetPitch(PcTimerPitchHz(659));
  std::vector<float> start = Render(synth, 600);
  synth.SetPitch(0);
  std::vector<float> stop = Render(synth, 600);
  // The first samples are quiet; full level is reached only after the ramp.
  const int rampFrames = static_cast<int>(ToneSynth::kRampMs * kRate / 1000);
  EXPECT_LT(std::fabs(start[0]), 0.01f);
  EXPECT_LT(std::fabs(start[rampFrames / 10]), ToneSynth::kLevel * 0.2f);
  // A fade starts from the level the wave had, so this sample may still be near full level.
  EXPECT_LT(std::fabs(stop[0]), ToneSynth::kLevel * 1.1f);
  EXPECT_GT(std::fabs(stop[rampFrames / 10]), 0.0f);  // still fading, not cut
  for (int i = rampFrames + 1; i < 600; ++i) ASSERT_EQ(stop[i], 0.0f) << i;
  EXPECT_TRUE(synth.Silent());
}

TEST(ToneSynth, NewPitchWhileSoundingKeepsTheWaveContinuous) {
  ToneSynth synth(kRate);
  synth.SetPitch(PcTimerPitchHz(294));
  std::vector<float> first = Render(synth, 2000);
  synth.SetPitch(PcTimerPitchHz(587));
  std::vector<float> second = Render(synth, kRate / 4);
  // No fade between notes: the level stays up across the change.
  float peak = 0;
  for (int i = 0; i < 200; ++i) peak = std::max(peak, std::fabs(second[i]));
  EXPECT_GT(peak, ToneSynth::kLevel * 0.9f);
  // 100 samples exceed one period of the new pitch, about 82.
  second.erase(second.begin(), second.begin() + 100);
  EXPECT_NEAR(MeasuredPitch(second), PcTimerPitchHz(587), 2.0);
}

}  // namespace
}  // namespace frostwhim
