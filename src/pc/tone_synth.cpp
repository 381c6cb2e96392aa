#include "pc/tone_synth.h"

#include <algorithm>

#include "pc/machine.h"

namespace frostwhim {
namespace {

// Polynomial band-limited step: smooths the square's jumps over one sample on
// each side, which removes most of the aliasing a plain square would have.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double PcTimerPitchHz(std::uint16_t hz) {
  const std::uint16_t divisor = ToneDivisor(hz);
  return divisor == 0 ? 0.0 : static_cast<double>(kToneClockHz) / divisor;
}

ToneSynth::ToneSynth(int sampleRate)
    : sampleRate_(sampleRate), gainStep_(1000.0 / (kRampMs * sampleRate)) {}

void ToneSynth::SetPitch(double pitchHz) {
  if (pitchHz <= 0.0) {
    targetGain_ = 0.0;
    return;
  }
  // Above half the sample rate there is nothing left to play.
  increment_ = std::min(pitchHz, sampleRate_ * 0.45) / sampleRate_;
  targetGain_ = 1.0;
}

void ToneSynth::Render(float* out, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (gain_ < targetGain_) gain_ = std::min(targetGain_, gain_ + gainStep_);
    else if (gain_ > targetGain_) gain_ = std::max(targetGain_, gain_ - gainStep_);
    if (gain_ == 0.0) {
      out[i] = 0.0f;
      continue;
    }
    double value = phase_ < 0.5 ? 1.0 : -1.0;
    value += PolyBlep(phase_, increment_);
    double half = phase_ + 0.5;
    if (half >= 1.0) half -= 1.0;
    value -= PolyBlep(half, increment_);
    out[i] = static_cast<float>(value * gain_ * kLevel);
    phase_ += increment_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace frostwhim
