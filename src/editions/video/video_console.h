// The show as a video: the console on a hand-stepped clock, where Pause only
// moves the clock on and hands the frames and samples of that stretch of time
// to a sink. Pure; the encoder is the sink that makes a file of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/card.h"
#include "base/screen_console.h"
#include "base/shown_screen.h"
#include "pc/text_screen.h"
#include "pc/tone_synth.h"
#include "video/video_format.h"

namespace frostwhim {

inline constexpr int kVideoSampleRate = 48000;

// How the viewer's answer is typed at the prompt, as a person would: the
// first key a moment after the question appears, the rest at a typing pace,
// then Enter once the answer has been seen on the screen.
inline constexpr std::uint64_t kFirstKeyAfterPromptMs = 600;
inline constexpr std::uint64_t kBetweenKeysMs = 150;
inline constexpr std::uint64_t kEnterAfterLastKeyMs = 300;

// The first frame shown at or after `ms`: frame n is shown from n / fps s.
constexpr std::int64_t FrameAtOrAfter(std::uint64_t ms, int framesPerSecond = kVideoFramesPerSecond) {
  return static_cast<std::int64_t>((ms * framesPerSecond + 999) / 1000);
}
constexpr std::uint64_t SampleAt(std::uint64_t ms) { return ms * (kVideoSampleRate / 1000); }
// Whether a frame shows the blinking cursor: as the monitor showed it for
// most of the frame's time, which is at its middle (a frame is shorter than
// half a blink), so that no rate moves the blink by more than half a frame.
bool CursorLitOnFrame(std::int64_t frame, int framesPerSecond);

class VideoSink {
 public:
  virtual ~VideoSink() = default;
  // The next frame of the video. `unchanged`: the very picture of the frame
  // before (same cells, cursor and blink), so whatever was made of it may be
  // used again.
  virtual void Frame(const TextScreen& screen, bool cursorLit, bool unchanged) = 0;
  // The next samples of the sound track, mono, full scale at 1.
  virtual void Sound(const float* samples, std::size_t count) = 0;
};

class VideoConsole : public ScreenConsole {
 public:
  // `answer`: the bytes typed at the prompt (UTF-8), Enter after them.
  VideoConsole(VideoSink& sink, std::string answer, int framesPerSecond = kVideoFramesPerSecond);

  std::uint8_t ReadAnswerChar() override;
  void ToneOff() override;
  void Pause(std::uint16_t ms) override;
  void ReleaseTones() override {}

  // The show has ended: the last frame, the first at or after this moment,
  // shows the final screen, and the sound track is made as long as the
  // frames.
  void Finish();

  std::uint64_t nowMs() const { return nowMs_; }
  std::int64_t framesMade() const { return framesMade_; }

  // The clock moved on to `ms` (not back): the frames shown before it and
  // the samples played before it go to the sink.
  void AdvanceTo(std::uint64_t ms);

 private:
  void SoundTone(std::uint16_t hz) override;
  void MakeFramesBefore(std::int64_t frame);
  void MakeSoundBefore(std::uint64_t sample);

  VideoSink& sink_;
  std::string answer_;
  int framesPerSecond_;
  ToneSynth synth_{kVideoSampleRate};
  std::uint64_t nowMs_ = 0;
  std::int64_t framesMade_ = 0;
  std::uint64_t samplesMade_ = 0;
  // What the last frame showed, to tell the sink when nothing changed.
  ShownScreen shown_;
  bool shownCursorLit_ = false;
  std::vector<float> sound_;
};

// The whole show as it would be made into a video, without making it.
struct ShowOutline {
  // Its length in frames at the rate asked for (the progress bar's whole).
  std::int64_t frames = 0;
  // The file's cover: the screen when the carol is over, just before the
  // credit (the chorus with its whole board lit); the card, where the video
  // begins with one, so that a thumbnail says whom it is for.
  TextScreen cover;
};
ShowOutline OutlineShow(const std::string& answer, int framesPerSecond = kVideoFramesPerSecond,
                        const CardWords& card = {});

}  // namespace frostwhim
