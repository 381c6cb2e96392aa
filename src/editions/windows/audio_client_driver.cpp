// The system's audio client (the shared mode of its audio engine) as the
// tone worker's driver, and the wave output where the client will not take
// the tone's format.
//
// The wave output is built on the same client: its own thread wakes for the
// client every 10 ms, and under Wine every wake is a few round trips to
// Wine's server. Written to directly, the client costs only the worker's
// own wake-ups, one a buffer, each a look at how much the client holds and
// a copy into it, with no event to set or wait on: under Wine about half the
// CPU of the wave output, in the program and in Wine's server alike.
//
// The worker paces itself as it does for the wave output: a buffer is
// written once every change in its stretch of time has been asked for, a
// few ahead of the one playing, so the sound runs as far behind the show
// and every change lands on its own sample.
#include <windows.h>
#include <mmdeviceapi.h>
#include <audioclient.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "windows/precise_wait.h"
#include "windows/tone_device.h"

namespace frostwhim {
namespace {

// As the wave output's: Wine's audio takes sound every 10 ms, and a client
// written less often than that had gaps in what Wine passed on.
constexpr int kBufferFrames = 480;
constexpr std::int64_t kBufferNs = std::int64_t{kBufferFrames} * 1'000'000'000 / kToneSampleRateHz;
constexpr int kBuffersAhead = 3;
constexpr std::int64_t kLatencyNs = (kBuffersAhead + 1) * kBufferNs + 2'000'000;
// What the client holds at most, in its 100 ns units: room for the buffers
// ahead and more, so that a late write never finds it full.
constexpr REFERENCE_TIME kClientHolds = 100 * 10'000;

std::int16_t ToSample(float value) {
  const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::lround(scaled));
}

std::string HresultText(HRESULT result) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

template <typename T>
void Release(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

class AudioClientDriver final : public ToneDriver {
 public:
  bool Open(ToneSession& session) override;
  bool Play(ToneSession& session) override;
  void Close(ToneSession& session, bool closing) override;
  std::int64_t QuietWithinNs() const override {
    // The last change is written a latency after it was asked for; then the
    // fade, and a buffer of silence behind it. The wave output's is the
    // same.
    return kLatencyNs + 4 * kBufferNs;
  }
  std::int64_t NowNs() const override { return MonotonicNowNs(); }

 private:
  // The client, started on nothing yet; false, with everything let go, when
  // there is none or it will not take the format.
  bool OpenClient();
  void LetGo();
  // Waits for room for a buffer; false when the client failed or stalled.
  bool WaitForRoom(ToneSession& session);
  bool Failed(ToneSession& session, HRESULT result);

  bool comStarted_ = false;
  IAudioClient* client_ = nullptr;
  IAudioRenderClient* render_ = nullptr;
  UINT32 clientFrames_ = 0;
  std::unique_ptr<ToneDriver> waveOut_;  // when the client could not be had
};

bool AudioClientDriver::Open(ToneSession& session) {
  // The sound must not wait behind the show's drawing.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  if (OpenClient()) return true;
  // The wave output converts what the client will not take, and says why
  // there is no sound when there is none.
  waveOut_ = MakeWaveOutDriver();
  return waveOut_->Open(session);
}

bool AudioClientDriver::OpenClient() {
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* device = nullptr;
  bool opened = SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                           __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&devices))) &&
                SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) &&
                SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                           reinterpret_cast<void**>(&client_)));
  Release(device);
  Release(devices);
  if (opened) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kToneSampleRateHz;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kToneSampleRateHz * 2;
    // The engine mixes in a format of its own; it converts ours.
    const DWORD flags = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    opened = SUCCEEDED(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kClientHolds, 0, &format, nullptr)) &&
             SUCCEEDED(client_->GetBufferSize(&clientFrames_)) &&
             clientFrames_ >= (kBuffersAhead + 2) * kBufferFrames &&
             SUCCEEDED(client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_)));
  }
  if (!opened) LetGo();
  return opened;
}

void AudioClientDriver::LetGo() {
  Release(render_);
  Release(client_);
  if (comStarted_) CoUninitialize();
  comStarted_ = false;
}

bool AudioClientDriver::Failed(ToneSession& session, HRESULT result) {
  session.NoteProblem("the sound device stopped working: " + HresultText(result));
  return false;
}

bool AudioClientDriver::WaitForRoom(ToneSession& session) {
  for (;;) {
    UINT32 held = 0;
    const HRESULT result = client_->GetCurrentPadding(&held);
    if (FAILED(result)) return Failed(session, result);
    if (clientFrames_ - held >= static_cast<UINT32>(kBufferFrames)) return true;
    if (session.Stalled()) {
      session.NoteProblem("the sound device stopped working: it stopped taking sound");
      return false;
    }
    // Full: the device is behind its pace (or stuck); a millisecond is a
    // tenth of a buffer.
    SleepForNs(1'000'000);
  }
}

bool AudioClientDriver::Play(ToneSession& session) {
  if (waveOut_) return waveOut_->Play(session);
  std::array<float, kBufferFrames> rendered{};
  // Buffer k stands for the show's moments from start - latency + k buffers
  // on; it is written when the last of them is a little past, the first few
  // at once, and the client starts with them.
  const std::int64_t start = NowNs();
  bool started = false;
  for (std::int64_t k = 0;; ++k) {
    const ToneSession::Request request = session.Requested();
    if (request == ToneSession::Request::kRelease) return true;  // nothing more will sound
    // Closing: once the fade has ended inside the last buffer written, what
    // was written plays out.
    if (request == ToneSession::Request::kClose && session.QuietBuffers() >= 1) return true;
    SleepForNs(start + (k - kBuffersAhead) * kBufferNs - NowNs());

    if (!WaitForRoom(session)) return false;
    BYTE* data = nullptr;
    HRESULT result = render_->GetBuffer(kBufferFrames, &data);
    if (FAILED(result)) return Failed(session, result);
    const std::int64_t from = start - kLatencyNs + k * kBufferNs;
    session.Render(rendered.data(), kBufferFrames, from, from + kBufferNs);
    std::transform(rendered.begin(), rendered.end(), reinterpret_cast<std::int16_t*>(data), ToSample);
    result = render_->ReleaseBuffer(kBufferFrames, 0);
    if (FAILED(result)) return Failed(session, result);
    if (!started && k >= kBuffersAhead) {
      result = client_->Start();
      if (FAILED(result)) return Failed(session, result);
      started = true;
    }
  }
}

void AudioClientDriver::Close(ToneSession& session, bool closing) {
  if (waveOut_) return waveOut_->Close(session, closing);
  // What was written plays out (the fade and its silence), then the client
  // is let go.
  const std::int64_t until = NowNs() + kLatencyNs + 2 * kBufferNs;
  UINT32 held = 0;
  while (SUCCEEDED(client_->GetCurrentPadding(&held)) && held > 0 && NowNs() < until) SleepForNs(2'000'000);
  client_->Stop();
  LetGo();
}

}  // namespace

std::unique_ptr<ToneDriver> MakeAudioClientDriver() { return std::make_unique<AudioClientDriver>(); }

}  // namespace frostwhim
