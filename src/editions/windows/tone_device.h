// The speaker on the sound card, through the system's wave output (winmm).
// Every call into it is made on the device's own thread, so that a device
// whose calls hang can neither slow the show nor hold its end. That thread
// writes the buffers at the pace of the performance counter, the show's own
// clock, and each tone change lands on the sample that stands for the moment
// it was asked for: every tone lasts as many samples as its note is long,
// whether the device takes its buffers at a steady rate or in bursts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "pc/tone_changes.h"

namespace frostwhim {

class ToneDevice {
 public:
  static constexpr int kSampleRate = 48000;
  // 10 ms a buffer, three written ahead of the one that is playing: 30 ms
  // in the device's queue rides out a late wake-up of the device's thread.
  static constexpr int kBufferFrames = 480;
  static constexpr std::int64_t kBufferNs = std::int64_t{kBufferFrames} * 1'000'000'000 / kSampleRate;
  static constexpr int kBuffersAhead = 3;
  static constexpr int kBuffers = kBuffersAhead + 2;
  // How far the sound runs behind the show: a buffer is written only once
  // every change in its stretch of time has been asked for, 2 ms after its
  // end, and it then waits behind the ones written ahead of it.
  static constexpr std::int64_t kLatencyNs = (kBuffersAhead + 1) * kBufferNs + 2'000'000;
  // A device that has taken no buffer for this long has stopped taking sound.
  static constexpr std::int64_t kStalledNs = 200'000'000;
  // How long Close lets a working device fade out and close.
  static constexpr std::int64_t kCloseGraceNs = 200'000'000;

  ToneDevice() = default;
  ~ToneDevice();
  ToneDevice(const ToneDevice&) = delete;
  ToneDevice& operator=(const ToneDevice&) = delete;

  void OpenInBackground();
  void Sound(std::uint16_t hz);
  void Silence();
  // No tone will be asked for: the device is let go in the background.
  void Release();
  // Fades out what sounds and closes the device, waiting kCloseGraceNs at
  // most (with `wait` false, not at all). False when the device's thread
  // was left behind, stuck in the device: the process must then end
  // without unwinding (TerminateProcess).
  bool Close(bool wait = true);
  // Why nothing could be heard, or empty when the device worked throughout.
  std::string Problem();

 private:
  void Run();
  void NoteProblem(const std::string& what);
  bool Asked(bool& closing);

  std::thread worker_;
  std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool releaseAsked_ = false;
  bool closeAsked_ = false;
  bool closed_ = false;
  // The device stopped taking sound and was left open: its calls may hang.
  std::atomic<bool> leftOpen_{false};

  // Each pitch change with the moment it was asked for, from the show's
  // thread to the worker, which places each on its own sample.
  ToneChanges changes_;

  std::mutex problemLock_;
  std::string problem_;
};

}  // namespace frostwhim
