// The speaker on a sound card, through SDL's audio. Opened in the background
// so the title screen does not wait for it; a missing or failing device only
// makes the show silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace frostwhim {

class ToneDevice {
 public:
  static constexpr int kSampleRate = 48000;
  // 5 ms: a small buffer keeps each tone's start and stop close to its
  // note, and a whole number of milliseconds keeps drivers that pace
  // themselves in milliseconds (the disk driver) at the true rate.
  static constexpr int kBufferFrames = 240;

  ToneDevice() = default;
  ~ToneDevice();
  ToneDevice(const ToneDevice&) = delete;
  ToneDevice& operator=(const ToneDevice&) = delete;

  void OpenInBackground();
  // Blocks until the background open has finished; true when it worked.
  bool WaitUntilOpen();
  void Sound(std::uint16_t hz);
  void Silence();
  // Silences without forgetting the pitch, while the program is stopped.
  void Hold(bool held);
  // Fades out what sounds and closes the device.
  void Close();
  // Why nothing could be heard, or empty when the device worked throughout.
  std::string Problem();

 private:
  static void Fill(void* self, std::uint8_t* stream, int bytes);
  void Open();
  void NoteProblem(const std::string& what);

  std::thread opener_;
  std::atomic<bool> opened_{false};
  std::uint32_t device_ = 0;
  // Each pitch change with the moment it was asked for, from the show's
  // thread to the audio callback (one writer, one reader). The callback
  // places each change at its own sample within the buffer, one callback
  // period late, so tones keep their lengths to the sample rather than to
  // the buffer.
  struct Change {
    std::int64_t atNs;
    std::uint32_t milliHz;
  };
  static constexpr std::size_t kChanges = 64;
  void Ask(std::uint32_t milliHz);
  Change changes_[kChanges]{};
  std::atomic<std::size_t> changesWritten_{0};
  std::atomic<std::size_t> changesRead_{0};
  std::atomic<std::uint32_t> pitchMilliHz_{0};  // the latest asked for
  std::atomic<bool> overrun_{false};
  std::int64_t lastFillNs_ = 0;  // the callback's own
  std::atomic<bool> held_{false};
  // How many buffers in a row the callback has filled with silence.
  std::atomic<std::uint32_t> quietBuffers_{0};
  void* synth_ = nullptr;  // the callback's own ToneSynth
  std::mutex problemLock_;
  std::string problem_;
};

}  // namespace frostwhim
