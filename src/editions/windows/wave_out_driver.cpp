// The wave output as the tone worker's driver: the worker's thread writes
// each buffer once every change in its stretch of time has been asked for,
// a few ahead of the one playing.
//
// The device is opened without a callback. The worker paces itself on the
// performance counter and finds a free buffer by its done flag, which the
// device sets; an event the device set for every buffer played would be
// waited on almost never, and under Wine each one set is a round trip to
// Wine's server, a hundred a second. The buffers stay at 10 ms: Wine's
// audio thread takes sound every 10 ms whatever the buffers, so larger ones
// would spare only the worker's own wake-ups, a small part of what the
// sound costs there; and writes spaced wider than that (20 ms buffers, two
// ahead) brought gaps into what Wine's ALSA driver passed on to ALSA's file
// output.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "windows/precise_wait.h"
#include "windows/tone_device.h"

namespace frostwhim {
namespace {

// A buffer, and six written ahead of the one that is playing: that much in
// the device's queue rides out a thread of the sound path (the worker's, the
// wave output's own) held for up to about 60 ms on a busy machine, where
// three left a break in the tone that a listener hears. The sound then runs
// 72 ms behind the show's picture, short of the lag at which people notice.
constexpr int kBufferFrames = 480;
constexpr std::int64_t kBufferNs = std::int64_t{kBufferFrames} * 1'000'000'000 / kToneSampleRateHz;
constexpr int kBuffersAhead = 6;
constexpr int kBuffers = kBuffersAhead + 2;
// How far the sound runs behind the show: a buffer is written only once
// every change in its stretch of time has been asked for, a little after its
// end, and it then waits behind the ones written ahead of it.
constexpr std::int64_t kLatencyNs = (kBuffersAhead + 1) * kBufferNs + 2'000'000;

std::string ErrorText(MMRESULT result) {
  char text[MAXERRORLENGTH] = {};
  if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR) {
    return "error " + std::to_string(result);
  }
  return text;
}

std::int16_t ToSample(float value) {
  const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::lround(scaled));
}

class WaveOutDriver final : public ToneDriver {
 public:
  bool Open(ToneSession& session) override;
  bool Play(ToneSession& session) override;
  void Close(ToneSession& session, bool closing) override;
  std::int64_t QuietWithinNs() const override {
    // The last change is written a latency after it was asked for; then the
    // fade, and a buffer of silence behind it.
    return kLatencyNs + 4 * kBufferNs;
  }
  std::int64_t NowNs() const override { return MonotonicNowNs(); }

 private:
  // A buffer the device has done with; -1 once it has stopped taking them.
  int FreeBuffer(ToneSession& session);
  // Queued and not yet played out; the device sets the flag on its own
  // thread.
  bool Pending(int buffer) const {
    return queued_[buffer] && (static_cast<volatile const DWORD&>(headers_[buffer].dwFlags) & WHDR_DONE) == 0;
  }

  HWAVEOUT device_ = nullptr;
  std::array<std::array<std::int16_t, kBufferFrames>, kBuffers> samples_{};
  std::array<WAVEHDR, kBuffers> headers_{};
  std::array<bool, kBuffers> queued_{};
};

bool WaveOutDriver::Open(ToneSession& session) {
  // The sound must not wait behind the show's drawing.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  if (waveOutGetNumDevs() == 0) {
    session.NoteProblem("no sound device");
    return false;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kToneSampleRateHz;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kToneSampleRateHz * 2;
  const MMRESULT opened = waveOutOpen(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (opened != MMSYSERR_NOERROR) {
    session.NoteProblem("the sound device could not be opened: " + ErrorText(opened));
    return false;
  }
  for (int i = 0; i < kBuffers; ++i) {
    headers_[i].lpData = reinterpret_cast<LPSTR>(samples_[i].data());
    headers_[i].dwBufferLength = sizeof samples_[i];
    waveOutPrepareHeader(device_, &headers_[i], sizeof headers_[i]);
  }
  return true;
}

bool WaveOutDriver::Play(ToneSession& session) {
  std::array<float, kBufferFrames> rendered{};
  // Buffer k stands for the show's moments from start - latency + k buffers
  // on; it is written when the last of them is a little past, the first few
  // at once.
  const std::int64_t start = NowNs();
  for (std::int64_t k = 0;; ++k) {
    const ToneSession::Request request = session.Requested();
    if (request == ToneSession::Request::kRelease) return true;  // nothing more will sound
    // Closing: once the fade has ended inside the last buffer written, what
    // was written plays out.
    if (request == ToneSession::Request::kClose && session.QuietBuffers() >= 1) return true;
    SleepForNs(start + (k - kBuffersAhead) * kBufferNs - NowNs());

    const int free = FreeBuffer(session);
    if (free < 0) return false;
    const std::int64_t from = start - kLatencyNs + k * kBufferNs;
    session.Render(rendered.data(), kBufferFrames, from, from + kBufferNs);
    std::transform(rendered.begin(), rendered.end(), samples_[free].begin(), ToSample);

    headers_[free].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    const MMRESULT result = waveOutWrite(device_, &headers_[free], sizeof headers_[free]);
    if (result != MMSYSERR_NOERROR) {
      session.NoteProblem("the sound device stopped working: " + ErrorText(result));
      return false;
    }
    queued_[free] = true;
  }
}

int WaveOutDriver::FreeBuffer(ToneSession& session) {
  for (;;) {
    for (int i = 0; i < kBuffers; ++i) {
      if (!Pending(i)) return i;
    }
    if (session.Stalled()) {
      session.NoteProblem("the sound device stopped working: it stopped taking sound");
      return -1;
    }
    // All queued: the device is behind its pace (or stuck); a millisecond
    // is a tenth of a buffer.
    SleepForNs(1'000'000);
  }
}

void WaveOutDriver::Close(ToneSession&, bool) {
  // What was written plays out (the fade and its silence), then the device
  // is let go.
  const std::int64_t until = NowNs() + kLatencyNs + 2 * kBufferNs;
  for (int i = 0; i < kBuffers; ++i) {
    while (Pending(i) && NowNs() < until) SleepForNs(2'000'000);
  }
  waveOutReset(device_);
  for (auto& header : headers_) waveOutUnprepareHeader(device_, &header, sizeof header);
  waveOutClose(device_);
}

}  // namespace

std::unique_ptr<ToneDriver> MakeWaveOutDriver() { return std::make_unique<WaveOutDriver>(); }

}  // namespace frostwhim
