#include "base/tone_worker.h"

#include <chrono>
#include <new>
#include <system_error>

namespace frostwhim {

std::int64_t ToneDriver::NowNs() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ToneSession::ToneSession(std::unique_ptr<ToneDriver> driver) : driver_(std::move(driver)) {}

void ToneSession::Run() {
  const bool opened = driver_->Open(*this);
  if (opened) {
    lastTakenNs_ = NowNs();  // a device that never asks for a buffer has stalled too
    playing_ = true;
  }
  {
    std::lock_guard<std::mutex> lock(stateLock_);
    openFinished_ = true;
    opened_ = opened;
    stateChanged_.notify_all();
  }
  bool taking = true;
  if (opened) {
    taking = driver_->Play(*this);
    if (taking) driver_->Close(*this, Requested() == Request::kClose);
    playing_ = false;
  }
  std::lock_guard<std::mutex> lock(stateLock_);
  closed_ = true;
  leftOpen_ = !taking;
  stateChanged_.notify_all();
}

void ToneSession::Render(float* out, int frames, std::int64_t fromNs, std::int64_t toNs) {
  lastTakenNs_.store(NowNs(), std::memory_order_relaxed);
  changes_.Render(synth_, out, frames, fromNs, toNs, held_);
  if (synth_.Silent()) {
    quietBuffers_.fetch_add(1);
  } else {
    quietBuffers_ = 0;
  }
}

ToneSession::Request ToneSession::Requested() const {
  std::lock_guard<std::mutex> lock(stateLock_);
  // A release comes first: nothing more will sound, so there is nothing to
  // fade.
  if (releaseAsked_) return Request::kRelease;
  return closeAsked_ ? Request::kClose : Request::kPlay;
}

ToneSession::Request ToneSession::WaitForEnd() {
  {
    std::unique_lock<std::mutex> lock(stateLock_);
    stateChanged_.wait(lock, [this] { return releaseAsked_ || closeAsked_; });
  }
  return Requested();
}

void ToneSession::WaitUntilQuiet() {
  if (!playing_) return;
  const std::int64_t until = NowNs() + driver_->QuietWithinNs();
  while (quietBuffers_ < 2 && NowNs() < until && !Stalled()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool ToneSession::Stalled() const {
  return playing_ && NowNs() - lastTakenNs_.load(std::memory_order_relaxed) > ToneWorker::kStalledNs;
}

void ToneSession::FadeOutAndClose() {
  held_ = true;  // the rendering thread fades it out
  std::unique_lock<std::mutex> lock(stateLock_);
  closeAsked_ = true;
  stateChanged_.notify_all();
  if (!openFinished_ || !opened_ || releaseAsked_ || Stalled()) return;
  stateChanged_.wait_for(lock, std::chrono::nanoseconds(ToneWorker::kCloseGraceNs), [this] { return closed_; });
}

void ToneSession::NoteProblem(const std::string& what) {
  std::lock_guard<std::mutex> lock(problemLock_);
  if (problem_.empty()) problem_ = what;
}

std::string ToneSession::Problem() {
  std::lock_guard<std::mutex> lock(problemLock_);
  return problem_;
}

void ToneSession::Ask(double pitchHz) { changes_.Ask(NowNs(), pitchHz); }

ToneWorker::~ToneWorker() { Close(); }

void ToneWorker::OpenInBackground() {
  if (started_) return;
  started_ = true;
  // Without memory or a thread (a process limit), the show is silent, not
  // ended.
  try {
    session_ = std::make_shared<ToneSession>(driver_ ? std::move(driver_) : makeDriver_());
  } catch (const std::bad_alloc&) {
    startProblem_ = "no memory for the sound device";
    return;
  }
  try {
    thread_ = std::thread([session = session_] { session->Run(); });
    running_ = session_.get();
  } catch (const std::system_error& failure) {
    session_->NoteProblem(std::string("no thread for the sound device: ") + failure.what());
  }
}

bool ToneWorker::WaitUntilOpen() {
  if (!thread_.joinable()) return false;
  std::unique_lock<std::mutex> lock(session_->stateLock_);
  session_->stateChanged_.wait(lock, [this] { return session_->openFinished_; });
  return session_->opened_;
}

// Before the device is opened there is nothing to sound, hold or let go.
void ToneWorker::Sound(std::uint16_t hz) {
  if (!session_) return;
  session_->quietBuffers_ = 0;
  session_->Ask(PcTimerPitchHz(hz));
}

void ToneWorker::Silence() {
  if (session_) session_->Ask(0.0);
}

void ToneWorker::Hold(bool held) {
  if (session_) session_->held_ = held;
}

void ToneWorker::WaitUntilQuiet() {
  if (session_) session_->WaitUntilQuiet();
}

void ToneWorker::Release() {
  if (!session_) return;
  std::lock_guard<std::mutex> lock(session_->stateLock_);
  session_->releaseAsked_ = true;
  session_->stateChanged_.notify_all();
}

bool ToneWorker::Close(bool wait) {
  if (!thread_.joinable()) return true;
  ToneSession& session = *session_;
  Silence();  // the fade starts while the worker is told
  std::unique_lock<std::mutex> lock(session.stateLock_);
  session.closeAsked_ = true;
  session.stateChanged_.notify_all();
  // A device still opening, or one that takes no sound, would only keep us.
  // Judged before the worker can act on being told: once it has closed the
  // device, the device no longer looks stalled.
  const bool openFinished = session.openFinished_;
  const bool stalled = !session.releaseAsked_ && session.Stalled();
  const bool hopeless = !openFinished || stalled;
  if (wait && !hopeless) {
    session.stateChanged_.wait_for(lock, std::chrono::nanoseconds(kCloseGraceNs), [&] { return session.closed_; });
  }
  if (session.closed_) {
    const bool leftOpen = session.leftOpen_;
    lock.unlock();
    thread_.join();
    return !leftOpen;
  }
  lock.unlock();
  // A device that took sound to the end but was slow to close played the
  // whole show: nothing to say about it.
  if (!openFinished) {
    session.NoteProblem("the sound device did not answer");
  } else if (stalled || session.Stalled()) {
    session.NoteProblem("the sound device stopped working: it stopped taking sound");
  }
  thread_.detach();
  return false;
}

void ToneWorker::FadeOutFromAnyThread() {
  if (ToneSession* session = running_.load()) session->FadeOutAndClose();
}

std::string ToneWorker::Problem() { return session_ ? session_->Problem() : startProblem_; }

}  // namespace frostwhim
