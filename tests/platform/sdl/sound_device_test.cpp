// The real sound path, captured through SDL's disk driver: what the sound
// card would have played, sample by sample.
#include "sdl/sdl_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "pc/tone_synth.h"

namespace frostwhim {
namespace {

constexpr int kRate = kToneSampleRateHz;

std::vector<float> Capture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> samples;
  float sample;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  return samples;
}

double PitchOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

void Hold(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Where the driver ran the edition's hooks, which keep its signals and its
// crash stacks right on the sound's threads.
struct HooksSeen {
  const std::thread::id testThread = std::this_thread::get_id();
  std::atomic<int> openings{0};
  std::atomic<int> fillings{0};
  std::atomic<bool> onTestThread{false};

  SdlThreadHooks Hooks() {
    return SdlThreadHooks{[this] { Note(openings); }, [this] { Note(fillings); }};
  }
  void Note(std::atomic<int>& count) {
    ++count;
    if (std::this_thread::get_id() == testThread) onTestThread = true;
  }
};

TEST(SoundDevice, PlaysThePcPitchAndFallsSilentAfterToneOff) {
  const std::string path = ::testing::TempDir() + "frostwhim-tone.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  HooksSeen seen;
  {
    ToneWorker device(MakeSdlDriver(seen.Hooks()));
    device.OpenInBackground();
    ASSERT_TRUE(device.WaitUntilOpen()) << device.Problem();
    Hold(50);
    device.Sound(440);
    Hold(300);
    device.Silence();
    Hold(150);
    device.Close();
    EXPECT_EQ(device.Problem(), "");
  }
  // Once before SDL starts its threads, then at every buffer, and never on
  // the show's thread.
  EXPECT_EQ(seen.openings, 1);
  EXPECT_GT(seen.fillings, 0);
  EXPECT_FALSE(seen.onTestThread);
  const std::vector<float> samples = Capture(path);
  ASSERT_GT(samples.size(), static_cast<std::size_t>(kRate / 4));

  std::size_t start = 0, end = 0;
  float peak = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0.0f) {
      if (start == 0) start = i;
      end = i;
    }
    peak = std::max(peak, std::fabs(samples[i]));
  }
  ASSERT_GT(end, start);
  // How long it lasted depends on the scheduler here; the benchmark measures
  // tone timing. What must hold is the pitch, the level and the silence.
  ASSERT_GT(end - start, static_cast<std::size_t>(kRate / 10));
  EXPECT_NEAR(PitchOf(samples, start + kRate / 100, end - kRate / 100), PcTimerPitchHz(440), 440 * 0.01);
  EXPECT_LE(peak, 0.5f);
  // After ToneOff and the fade, silence to the end of the capture.
  for (std::size_t i = end + 1; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;
  EXPECT_GT(samples.size() - end, static_cast<std::size_t>(kRate / 20));
  std::remove(path.c_str());
}

TEST(SoundDevice, NoDeviceMeansSilenceAndAReason) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ToneWorker device(MakeSdlDriver({}));  // an edition with nothing to do on its threads
  device.OpenInBackground();
  EXPECT_FALSE(device.WaitUntilOpen());
  device.Sound(440);  // harmless
  device.Close();
  EXPECT_NE(device.Problem(), "");
}

}  // namespace
}  // namespace frostwhim
