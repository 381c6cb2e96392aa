// The speaker on a sound card, through SDL's audio. SDL is loaded and the
// device opened in the background, only when the show asks for sounds, so
// that nothing waits for them; a missing library or a missing or failing
// device only makes the show silent. Every SDL call is made on the device's own thread:
// a sound server that never answers, or a device whose writes block, can
// hold that thread for good, and the show's thread must never wait for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "terminal/buffer_clock.h"
#include "pc/tone_changes.h"

namespace frostwhim {

class ToneDevice {
 public:
  static constexpr int kSampleRate = 48000;
  // 20 ms. Every buffer wakes the sound thread, and on a virtual machine a
  // wake-up costs tens of microseconds: at 5 ms the sound alone took more
  // processor time than the whole show may. Tones do not get coarser for
  // it (each change lands on its own sample), they only sound a little
  // later: about 22 ms after the syllable shows, well inside what the eye
  // accepts as in step. A whole number of milliseconds keeps drivers that
  // pace themselves in milliseconds (the disk driver) near the true rate.
  static constexpr int kBufferFrames = 960;
  static constexpr std::int64_t kBufferNs = std::int64_t{kBufferFrames} * 1'000'000'000 / kSampleRate;
  // How far the sound runs behind the show: a buffer, and 2 ms for the
  // jitter of the callbacks, so that every change in a buffer's stretch has
  // been asked for when it is filled.
  static constexpr std::int64_t kLatencyNs = kBufferNs + 2'000'000;

  ToneDevice() = default;
  ~ToneDevice();
  ToneDevice(const ToneDevice&) = delete;
  ToneDevice& operator=(const ToneDevice&) = delete;

  // A device that has had no buffer to fill for this long has stopped
  // taking sound (its thread is stuck in a write, or SDL gave it up). Ten
  // buffers: a busy machine can hold a healthy device's thread for a few.
  static constexpr std::int64_t kStalledNs = 10 * kBufferNs;
  // How long Close lets a working device fade out and close: the fade takes
  // three or four buffers, and a busy machine delays each.
  static constexpr std::int64_t kCloseGraceNs = 200'000'000;

  void OpenInBackground();
  // Blocks until the background open has finished; true when it worked.
  // For tests: the show never waits for the open.
  bool WaitUntilOpen();
  void Sound(std::uint16_t hz);
  void Silence();
  // Silences without forgetting the pitch, while the program is stopped.
  void Hold(bool held);
  // Waits (a few buffers at most) until what sounded has faded and a buffer
  // of silence has followed it to the card; at once when the device is not
  // taking sound.
  void WaitUntilQuiet();
  // No tone will be asked for: the device is let go in the background, so
  // that its thread does not wake for every buffer of silence.
  void Release();
  // Fades out what sounds and closes the device, waiting kCloseGraceNs at
  // most, and not at all for a device that never opened or has stalled.
  // False when the device was abandoned: its threads may still be running
  // on this object, so the process must end with _exit, without unwinding.
  bool Close();
  // Why nothing could be heard, or empty when the device worked throughout.
  std::string Problem();

 private:
  static void Fill(void* self, std::uint8_t* stream, int bytes);
  void StartWorker();
  void Open();
  void FadeOut();
  void Shut(bool checkStatus);
  bool Stalled() const;
  void NoteProblem(const std::string& what);

  // Opens the device, then waits: let go of it when it is released, or
  // leave it to Close.
  std::thread worker_;
  std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool openFinished_ = false;
  bool releaseAsked_ = false;
  bool closeAsked_ = false;
  bool closed_ = false;  // the worker has closed the device and quit SDL
  bool sdlLoaded_ = false;  // the worker's own
  std::atomic<std::uint32_t> device_{0};
  // Each pitch change with the moment it was asked for, from the show's
  // thread to the audio callback, which places each on its own sample.
  ToneChanges changes_;
  // The callback's own: which moments each buffer stands for.
  BufferClock clock_{kBufferNs, kLatencyNs};
  std::atomic<bool> held_{false};
  // How many buffers in a row the callback has filled with silence.
  std::atomic<std::uint32_t> quietBuffers_{0};
  std::atomic<std::int64_t> lastFillNs_{0};
  void* synth_ = nullptr;  // the callback's own ToneSynth
  std::mutex problemLock_;
  std::string problem_;
};

}  // namespace frostwhim
