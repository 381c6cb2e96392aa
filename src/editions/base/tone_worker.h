// The speaker on a sound card, for every edition that plays the tones
// itself. A worker thread of its own opens the device in the background, so
// that the show never waits for it, and the show's thread only hands it tone
// changes without a lock (ToneChanges), so that a device that hangs can
// neither slow the show nor hold its end. Each change lands on the sample
// that stands for the moment it was asked for, so a tone lasts as many
// samples as its note is long. At the end a working device fades out and is
// closed within a grace period; one that never answered, or stopped taking
// sound, is left behind, and why the show was silent is kept for the end
// report.
//
// The edition gives only the device itself, a ToneDriver: how to open it,
// how its buffers are paced and filled, how to close it. The worker knows
// no device and no platform.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pc/tone_changes.h"
#include "pc/tone_synth.h"

namespace frostwhim {

// The rate sound cards play natively (no resampling on the way), and a whole
// number of samples to the millisecond.
inline constexpr int kToneSampleRateHz = 48000;

class ToneSession;

// One kind of sound device. Open, Play and Close run on the worker's
// thread, one after the other; a device that calls back for its buffers
// fills them on its own threads, through ToneSession::Render. A driver lets
// its device go in Close, never in its destructor, which may run on the
// show's thread.
class ToneDriver {
 public:
  virtual ~ToneDriver() = default;
  // Opens the device and starts it; false, with why through
  // session.NoteProblem, when there is none to play on.
  virtual bool Open(ToneSession& session) = 0;
  // Plays until the show lets the device go (ToneSession::Requested): a
  // device the worker writes to is written here, at the device's own pace;
  // one that calls back for its buffers is only waited for. When the show
  // closes (and did not release it first), what sounds is faded out before
  // this returns. False when the device stopped taking sound: it is then
  // left as it is, since its calls may hang, and Close is not called.
  virtual bool Play(ToneSession& session) = 0;
  // Lets the device go after a Play that returned true; `closing` when the
  // show closed it rather than released it.
  virtual void Close(ToneSession& session, bool closing) = 0;
  // How long after a tone change is asked for it has been played, faded and
  // followed by a buffer of silence: as far as the sound runs behind the
  // show, and a few buffers.
  virtual std::int64_t QuietWithinNs() const = 0;
  // The clock on which changes are stamped and buffers placed; any thread.
  virtual std::int64_t NowNs() const;
};

// What the worker's thread and the device's share: the show's requests, the
// hand-over of tone changes, the device's signs of life and the problem.
// Shared with the thread, so that a thread left behind in a hanging device
// never outlives what it works on.
class ToneSession {
 public:
  enum class Request {
    kPlay,     // play on
    kRelease,  // no tone will be asked for: let the device go at once
    kClose,    // the show is ending: fade out, then let it go
  };

  explicit ToneSession(std::unique_ptr<ToneDriver> driver);

  std::int64_t NowNs() const { return driver_->NowNs(); }
  // Fills the device's next buffer: `frames` samples standing for the
  // moments fromNs to toNs on NowNs's clock. Every call is a sign that the
  // device takes sound.
  void Render(float* out, int frames, std::int64_t fromNs, std::int64_t toNs);
  // How many buffers in a row have been rendered silent, the last included.
  std::uint32_t QuietBuffers() const { return quietBuffers_.load(); }
  // What the show asks of the device now; WaitForEnd blocks until it asks
  // for more than to play on.
  Request Requested() const;
  Request WaitForEnd();
  // Waits (a few buffers at most) until what sounded has faded and a buffer
  // of silence has followed it; at once when the device is not taking sound.
  void WaitUntilQuiet();
  // The device has taken no buffer for kStalledNs: its thread is stuck in a
  // call, or the device gave up.
  bool Stalled() const;
  // See ToneWorker::FadeOutFromAnyThread.
  void FadeOutAndClose();
  // The first problem is the one told: the rest follow from it.
  void NoteProblem(const std::string& what);

 private:
  friend class ToneWorker;
  void Run();
  void Ask(double pitchHz);
  std::string Problem();

  std::unique_ptr<ToneDriver> driver_;
  mutable std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool openFinished_ = false;  // the open was tried
  bool opened_ = false;        // and worked
  bool releaseAsked_ = false;
  bool closeAsked_ = false;
  bool closed_ = false;    // the worker's thread is done with the device
  bool leftOpen_ = false;  // and left it open, stuck
  std::atomic<bool> playing_{false};  // open, from its open to its close
  // Each pitch change with the moment it was asked for, from the show's
  // thread to whichever thread renders.
  ToneChanges changes_;
  ToneSynth synth_{kToneSampleRateHz};  // the rendering thread's own
  std::atomic<bool> held_{false};
  std::atomic<std::uint32_t> quietBuffers_{0};
  std::atomic<std::int64_t> lastTakenNs_{0};
  std::mutex problemLock_;
  std::string problem_;
};

class ToneWorker {
 public:
  // A device that has taken no buffer for this long has stopped taking
  // sound: a busy machine can hold a healthy device's thread for a few
  // buffers, never for ten of the longest.
  static constexpr std::int64_t kStalledNs = 200'000'000;
  // How long Close lets a working device fade out and close: the fade
  // takes a few buffers, and a busy machine delays each.
  static constexpr std::int64_t kCloseGraceNs = 200'000'000;

  // The driver is made, and the worker's state allocated, only when the
  // device is first opened: a silent show, or one whose start fails for
  // want of memory, allocates nothing for sound.
  using MakeDriver = std::unique_ptr<ToneDriver> (*)();
  explicit ToneWorker(MakeDriver makeDriver) : makeDriver_(makeDriver) {}
  explicit ToneWorker(std::unique_ptr<ToneDriver> driver) : driver_(std::move(driver)) {}
  ~ToneWorker();
  ToneWorker(const ToneWorker&) = delete;
  ToneWorker& operator=(const ToneWorker&) = delete;

  void OpenInBackground();
  // Blocks until the background open has finished; true when it worked.
  // For tests: the show never waits for the open.
  bool WaitUntilOpen();
  void Sound(std::uint16_t hz);
  void Silence();
  // Silences without forgetting the pitch, while the program is stopped.
  void Hold(bool held);
  // See ToneSession::WaitUntilQuiet.
  void WaitUntilQuiet();
  // No tone will be asked for: the device is let go in the background, so
  // that its thread does not wake for every buffer of silence.
  void Release();
  // Fades out what sounds and closes the device, waiting kCloseGraceNs at
  // most (with `wait` false, not at all), and not at all for a device that
  // is still opening or has stalled. False when the device was left behind,
  // stuck: the process must then end without unwinding, since threads may
  // still be running in the device's code.
  bool Close(bool wait = true);
  // Why nothing could be heard, or empty when the device worked throughout.
  std::string Problem();

  // The one call that any thread may make, while the show's thread goes on
  // (a console's window closed under it, the process to end right after):
  // what sounds is silenced as Hold silences it, the device is asked to
  // close, and the call waits until it has (kCloseGraceNs at most; not at
  // all for a device still opening or stalled). It hands over no tone
  // change, whose one writer is the show's thread, and touches nothing the
  // show's own calls change, except flags the worker reads. The worker must
  // outlive the call.
  void FadeOutFromAnyThread();

 private:
  MakeDriver makeDriver_ = nullptr;
  std::unique_ptr<ToneDriver> driver_;  // until the open, when given made
  std::shared_ptr<ToneSession> session_;  // from the open on
  // The session for FadeOutFromAnyThread, once its thread runs.
  std::atomic<ToneSession*> running_{nullptr};
  std::thread thread_;
  bool started_ = false;
  std::string startProblem_;  // why there is no session, if the open found none
};

// The worker on the driver `kMakeDriver` makes: the tone device an edition's
// console keeps as a member.
template <std::unique_ptr<ToneDriver> (*kMakeDriver)()>
class ToneWorkerOn final : public ToneWorker {
 public:
  ToneWorkerOn() : ToneWorker(kMakeDriver) {}
};

}  // namespace frostwhim
