/*
 * Plays the show's tones through the system's wave output on a worker thread, so the calling
 * thread never waits on a device call. Sound and Silence only stamp a change with the current
 * time; Run, on the worker, renders those changes buffer by buffer, a fixed latency later, and
 * queues them. Release and Close set flags that Run reads once per buffer through Asked. Run
 * reports its end in closed_, for which Close can wait a limited time before it joins or detaches
 * the thread.
 */
#include "windows/tone_device.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <system_error>

#include "pc/tone_synth.h"
#include "windows/precise_wait.h"

namespace frostwhim {
namespace {

std::string ErrorText(MMRESULT result) {
  char text[MAXERRORLENGTH] = {};
  if (waveOutGetErrorTextA(result, text, sizeof text) != MMSYSERR_NOERROR) {
    return "error " + std::to_string(result);
  }
  return text;
}

// Clamped first, since a sum beyond full scale would not fit 16 bits. 0.5 gives 16383.5, rounded
// to 16384; -1 gives -32767.
std::int16_t ToSample(float value) {
  const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::lround(scaled));
}

}  // namespace

// Close leaves the thread joined or detached; destroying a joinable std::thread would end the
// program.
ToneDevice::~ToneDevice() { Close(); }

void ToneDevice::OpenInBackground() {
  if (worker_.joinable()) return;
  // Without a thread (a process limit), the show is silent, not ended.
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error& failure) {
    NoteProblem(std::string("no thread for the sound device: ") + failure.what());
  }
}

void ToneDevice::NoteProblem(const std::string& what) {
  std::lock_guard<std::mutex> lock(problemLock_);
  // The first problem stays, so a later consequence cannot hide its cause.
  if (problem_.empty()) problem_ = what;
}

std::string ToneDevice::Problem() {
  std::lock_guard<std::mutex> lock(problemLock_);
  return problem_;
}

bool ToneDevice::Asked(bool& closing) {
  std::lock_guard<std::mutex> lock(stateLock_);
  // A release outranks a close: with both asked, closing is false and Run stops without waiting
  // for the fade.
  closing = closeAsked_ && !releaseAsked_;
  return releaseAsked_ || closeAsked_;
}

void ToneDevice::Run() {
  // The sound must not wait behind the show's drawing.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  // Auto-reset, so several finished buffers may leave a single signal; the loops below therefore
  // check the headers' flags and wait with a time limit.
  HANDLE bufferDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT device = nullptr;
  MMRESULT opened = MMSYSERR_NODRIVER;
  if (waveOutGetNumDevs() == 0) {
    NoteProblem("no sound device");
  } else {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kSampleRate * 2;
    opened = waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(bufferDone), 0,
                         CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
      NoteProblem("the sound device could not be opened: " + ErrorText(opened));
      device = nullptr;
    }
  }

  if (device != nullptr) {
    std::array<std::array<std::int16_t, kBufferFrames>, kBuffers> samples{};
    std::array<WAVEHDR, kBuffers> headers{};
    std::array<bool, kBuffers> queued{};
    for (int i = 0; i < kBuffers; ++i) {
      headers[i].lpData = reinterpret_cast<LPSTR>(samples[i].data());
      headers[i].dwBufferLength = sizeof samples[i];
      waveOutPrepareHeader(device, &headers[i], sizeof headers[i]);
    }
    ToneSynth synth(kSampleRate);
    std::array<float, kBufferFrames> rendered{};
    // Buffer k stands for the show's moments from start - latency + k
    // buffers on; it is written when the last of them is 2 ms past, the
    // first few at once.
    const std::int64_t start = MonotonicNowNs();
    bool working = true;
    bool fading = false;
    int quietWritten = 0;
    for (std::int64_t k = 0; working; ++k) {
      bool closing = false;
      if (Asked(closing)) {
        if (!closing) break;  // released: nothing more will sound
        fading = true;
      }
      // Once faded, one buffer of silence follows, so that the fade is
      // played whole.
      if (fading && synth.Silent() && quietWritten >= 1) break;
      // Counted from start rather than from the last write, so a late wake-up does not add up. Up
      // to k = kBuffersAhead the moment is not after start and the sleep returns at once, which
      // fills the queue.
      const std::int64_t writeAt = start + (k - kBuffersAhead) * kBufferNs;
      SleepForNs(writeAt - MonotonicNowNs());

      int free = -1;
      const std::int64_t lookedFrom = MonotonicNowNs();
      while (free < 0) {
        for (int i = 0; i < kBuffers && free < 0; ++i) {
          // A buffer never written has no done flag yet, so queued tells it apart from one still
          // playing.
          if (!queued[i] || (headers[i].dwFlags & WHDR_DONE) != 0) free = i;
        }
        if (free >= 0) break;
        if (MonotonicNowNs() - lookedFrom > kStalledNs) {
          NoteProblem("the sound device stopped working: it stopped taking sound");
          working = false;
          break;
        }
        WaitForSingleObject(bufferDone, 20);
      }
      if (!working) break;

      // Each stretch begins where the last ended, so no change falls between two. Its end must lie
      // before writeAt, which holds while kLatencyNs exceeds kBuffersAhead + 1 buffers; a change
      // asked for later would miss its place.
      const std::int64_t from = start - kLatencyNs + k * kBufferNs;
      const std::int64_t to = from + kBufferNs;
      changes_.Render(synth, rendered.data(), kBufferFrames, from, to);
      // Counts buffers in a row that left the synth silent; a sounding one starts the count again.
      quietWritten = synth.Silent() ? quietWritten + 1 : 0;
      for (int i = 0; i < kBufferFrames; ++i) samples[free][i] = ToSample(rendered[i]);

      headers[free].dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
      const MMRESULT result = waveOutWrite(device, &headers[free], sizeof headers[free]);
      if (result != MMSYSERR_NOERROR) {
        NoteProblem("the sound device stopped working: " + ErrorText(result));
        working = false;
        break;
      }
      queued[free] = true;
    }
    if (working) {
      // What was written plays out (the fade and its silence), then the
      // device is let go.
      const std::int64_t until = MonotonicNowNs() + kLatencyNs + 2 * kBufferNs;
      for (int i = 0; i < kBuffers; ++i) {
        while (queued[i] && (headers[i].dwFlags & WHDR_DONE) == 0 && MonotonicNowNs() < until) {
          WaitForSingleObject(bufferDone, 5);
        }
      }
      // Reset hands back whatever is still queued; a header cannot be unprepared, nor the device
      // closed, while buffers are in the queue.
      waveOutReset(device);
      for (auto& header : headers) waveOutUnprepareHeader(device, &header, sizeof header);
      waveOutClose(device);
    }
    // A device that stopped taking sound is left as it is: its calls may
    // hang, and the process ends soon.
    if (!working) leftOpen_ = true;
  }
  CloseHandle(bufferDone);
  std::lock_guard<std::mutex> lock(stateLock_);
  // Set on every path, with or without a device, and after leftOpen_, which Close reads once it
  // sees this.
  closed_ = true;
  stateChanged_.notify_all();
}

void ToneDevice::Sound(std::uint16_t hz) { changes_.Ask(MonotonicNowNs(), PcTimerPitchHz(hz)); }

void ToneDevice::Silence() { changes_.Ask(MonotonicNowNs(), 0.0); }

void ToneDevice::Release() {
  std::lock_guard<std::mutex> lock(stateLock_);
  releaseAsked_ = true;
  stateChanged_.notify_all();
}

// True when no worker is left and the device was let go or never opened; false when the thread was
// detached or the device left open.
bool ToneDevice::Close(bool wait) {
  if (!worker_.joinable()) return true;
  Silence();  // the fade starts while the worker is told
  std::unique_lock<std::mutex> lock(stateLock_);
  closeAsked_ = true;
  stateChanged_.notify_all();
  if (wait) stateChanged_.wait_for(lock, std::chrono::nanoseconds(kCloseGraceNs), [this] { return closed_; });
  if (closed_) {
    lock.unlock();
    // Setting closed_ is nearly the last thing Run does, so this join is short.
    worker_.join();
    return !leftOpen_;
  }
  lock.unlock();
  if (wait) NoteProblem("the sound device did not answer");
  worker_.detach();
  return false;
}

}  // namespace frostwhim
