// The speaker's square wave, made for a sound card: band-limited so high
// notes do not alias, with short ramps so starts and stops do not click.
// Pure; the sound device runs it in its callback.
#pragma once

#include <cstdint>

namespace frostwhim {

// The PC's timer divides 1193181 Hz by a whole number, so a tone sounds at
// that quotient rather than exactly at `hz`.
double PcTimerPitchHz(std::uint16_t hz);

class ToneSynth {
 public:
  static constexpr float kLevel = 0.25f;      // peak, a quarter of full scale
  static constexpr double kRampMs = 3.0;      // fade at every start and stop

  explicit ToneSynth(int sampleRate);

  // pitchHz of 0 silences (with a fade); otherwise sounds at that pitch,
  // gliding in phase from a tone already sounding.
  void SetPitch(double pitchHz);
  void Render(float* out, int frames);
  bool Silent() const { return gain_ == 0.0 && targetGain_ == 0.0; }

 private:
  double sampleRate_;
  double phase_ = 0.0;       // 0 to 1 over a period
  double increment_ = 0.0;   // period fraction per sample
  double gain_ = 0.0;
  double targetGain_ = 0.0;
  double gainStep_;
};

}  // namespace frostwhim
