// The tone worker's life cycle with a stand-in device on a hand-stepped
// clock: whatever the device does, the show's calls never wait for it and
// Close is never held past its grace period.
#include "base/tone_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace frostwhim {
namespace {

enum class Device {
  kPlays,               // takes its buffers and closes
  kNone,                // there is none to open
  kOpenHangs,           // its open never returns
  kStopsTakingSound,    // opens, then takes no buffer
  kFailsWhilePlaying,   // opens, then breaks and is left open
  kCloseHangs,          // plays to the end, then its close never returns
};

// What the test and the stand-in share; the stand-in may outlive the test's
// worker, on a thread left behind.
struct Bench {
  std::atomic<std::int64_t> clockNs{0};
  std::atomic<bool> closedClosing{false};
  std::atomic<bool> closedReleased{false};
  std::atomic<float> lastPeak{-1.0f};  // of the last buffer rendered
  std::mutex lock;
  std::condition_variable changed;
  bool hangsEnd = false;
  bool driverGone = false;

  // A hanging call waits here until the test lets go.
  void Hang() {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return hangsEnd; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> held(lock);
    hangsEnd = true;
    changed.notify_all();
  }
  void Gone() {
    std::lock_guard<std::mutex> held(lock);
    driverGone = true;
    changed.notify_all();
  }
  void WaitUntilGone() {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return driverGone; });
  }
};

class StandIn final : public ToneDriver {
 public:
  StandIn(Device device, std::shared_ptr<Bench> bench) : device_(device), bench_(std::move(bench)) {}
  ~StandIn() override { bench_->Gone(); }

  bool Open(ToneSession& session) override {
    if (device_ == Device::kOpenHangs) bench_->Hang();
    if (device_ == Device::kNone) {
      session.NoteProblem("no sound device");
      return false;
    }
    return true;
  }

  bool Play(ToneSession& session) override {
    if (device_ == Device::kFailsWhilePlaying) {
      session.NoteProblem("the sound device stopped working: it broke");
      return false;
    }
    if (session.WaitForEnd() == ToneSession::Request::kClose) {
      // The show's last change, the fade and a buffer of silence, all
      // asked for before the buffers' stretch (on a clock that stands still).
      std::array<float, 480> buffer{};
      for (int k = 0; device_ != Device::kStopsTakingSound && k < 10; ++k) {
        const std::int64_t fromNs = NowNs() + 1'000'000'000 + k * 10'000'000;
        session.Render(buffer.data(), static_cast<int>(buffer.size()), fromNs, fromNs + 10'000'000);
        float peak = 0.0f;
        for (float sample : buffer) peak = std::max(peak, std::abs(sample));
        bench_->lastPeak = peak;
      }
      session.WaitUntilQuiet();
    }
    return true;
  }

  void Close(ToneSession&, bool closing) override {
    if (device_ == Device::kCloseHangs) bench_->Hang();
    (closing ? bench_->closedClosing : bench_->closedReleased) = true;
  }

  std::int64_t QuietWithinNs() const override { return 100'000'000; }
  std::int64_t NowNs() const override { return bench_->clockNs; }

 private:
  Device device_;
  std::shared_ptr<Bench> bench_;
};

struct LifeCase {
  const char* name;
  Device device;
  bool released;  // the show let the device go before the end
  bool closed;    // what Close says: false when the device was left behind
  const char* problem;
};

TEST(ToneWorker, WhateverTheDeviceDoesTheShowIsNotHeldAndSaysWhyItWasSilent) {
  const LifeCase cases[] = {
      {"plays, and is faded out at the end", Device::kPlays, false, true, ""},
      {"released after the answer", Device::kPlays, true, true, ""},
      {"no device", Device::kNone, false, true, "no sound device"},
      {"a device that never answers", Device::kOpenHangs, false, false, "the sound device did not answer"},
      {"a device that stops taking sound", Device::kStopsTakingSound, false, false,
       "the sound device stopped working: it stopped taking sound"},
      {"a device that breaks while playing", Device::kFailsWhilePlaying, false, false,
       "the sound device stopped working: it broke"},
      // It played the whole show: nothing to say about it.
      {"a device slow to close", Device::kCloseHangs, false, false, ""},
  };
  for (const LifeCase& c : cases) {
    auto bench = std::make_shared<Bench>();
    {
      ToneWorker worker(std::make_unique<StandIn>(c.device, bench));
      worker.OpenInBackground();
      if (c.device != Device::kOpenHangs) {
        EXPECT_EQ(worker.WaitUntilOpen(), c.device != Device::kNone) << c.name;
      }
      // None of these waits for the device; nor, for a device that does not
      // play, does the wait for quiet.
      worker.Sound(440);
      worker.Hold(true);
      worker.Hold(false);
      worker.Silence();
      if (c.device == Device::kNone || c.device == Device::kOpenHangs) worker.WaitUntilQuiet();
      if (c.released) worker.Release();
      if (c.device == Device::kStopsTakingSound) bench->clockNs += ToneWorker::kStalledNs + 1;
      EXPECT_EQ(worker.Close(), c.closed) << c.name;
      EXPECT_EQ(worker.Problem(), c.problem) << c.name;
      if (c.closed && c.device == Device::kPlays) {
        EXPECT_EQ(bench->closedClosing, !c.released) << c.name;
        EXPECT_EQ(bench->closedReleased, c.released) << c.name;
      }
    }
    // A thread left behind ends on its own once its device lets go, after
    // its worker is gone.
    bench->LetGo();
    bench->WaitUntilGone();
  }
}

// A console's window closed under the show: another thread silences the
// tone and has the device closed, while the show's thread goes on asking.
TEST(ToneWorker, FadedOutFromAnyThreadWhileTheShowGoesOn) {
  auto bench = std::make_shared<Bench>();
  {
    ToneWorker worker(std::make_unique<StandIn>(Device::kPlays, bench));
    worker.FadeOutFromAnyThread();  // before the open: nothing to do
    worker.OpenInBackground();
    ASSERT_TRUE(worker.WaitUntilOpen());
    worker.Sound(440);
    std::thread([&worker] { worker.FadeOutFromAnyThread(); }).join();
    // Closed, fading, by the time the call returned, and silent at the end
    // although the tone was never silenced by the show.
    EXPECT_TRUE(bench->closedClosing);
    EXPECT_EQ(bench->lastPeak, 0.0f);
    worker.Sound(523);  // the show's thread, unaware
    EXPECT_TRUE(worker.Close());
  }
  // A device that never answered holds the call no more than Close.
  auto hanging = std::make_shared<Bench>();
  {
    ToneWorker worker(std::make_unique<StandIn>(Device::kOpenHangs, hanging));
    worker.OpenInBackground();
    worker.Sound(440);
    std::thread([&worker] { worker.FadeOutFromAnyThread(); }).join();
    EXPECT_FALSE(worker.Close());
  }
  hanging->LetGo();
  hanging->WaitUntilGone();
}

}  // namespace
}  // namespace frostwhim
