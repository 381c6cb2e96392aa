// The video console's clock on its own, without an encoder: which frame a
// screen change lands on, which sample a tone starts on, how long the video
// of the whole show is.
#include "video/video_console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/vga.h"
#include "sequence/program.h"
#include "support/golden_screen.h"

namespace frostwhim {
namespace {

// Keeps what each frame showed at the top left cell, and every sample.
struct KeepingSink : VideoSink {
  std::vector<std::uint8_t> glyphs;
  std::vector<bool> unchanged;
  std::vector<float> sound;
  void Frame(const TextScreen& screen, bool, bool same) override {
    glyphs.push_back(screen.At(1, 1).glyph);
    unchanged.push_back(same);
  }
  void Sound(const float* samples, std::size_t count) override { sound.insert(sound.end(), samples, samples + count); }
};

TEST(VideoConsole, AChangeLandsOnTheFirstFrameAtOrAfterItsMoment) {
  // Frame n is shown from n / 60 s, or n / 30 s.
  struct Case {
    std::uint16_t atMs;
    std::size_t frame;
    int fps;
  };
  for (const Case& c : {Case{0, 0, 60}, Case{16, 1, 60}, Case{17, 2, 60}, Case{1000, 60, 60}, Case{1001, 61, 60},
                        Case{1016, 61, 60}, Case{1017, 62, 60}, Case{33, 1, 30}, Case{34, 2, 30},
                        Case{1000, 30, 30}, Case{1001, 31, 30}}) {
    KeepingSink sink;
    VideoConsole console(sink, "", c.fps);
    console.Pause(c.atMs);
    console.WriteText("X");
    console.Pause(100);
    console.Finish();
    ASSERT_GT(sink.glyphs.size(), c.frame) << c.atMs;
    EXPECT_EQ(sink.glyphs[c.frame], 'X') << c.atMs << " ms at " << c.fps;
    if (c.frame > 0) {
      EXPECT_EQ(sink.glyphs[c.frame - 1], ' ') << c.atMs << " ms at " << c.fps;
    }
  }
}

TEST(VideoConsole, ChangesWithinOneFrameShowTogetherAndTheLastStands) {
  KeepingSink sink;
  VideoConsole console(sink, "");
  console.Pause(5);
  console.WriteText("A");
  console.Pause(5);
  console.MoveCursor(1, 1);
  console.WriteText("B");  // at 10 ms: both before frame 1 (16.7 ms)
  console.Pause(100);
  console.Finish();
  EXPECT_EQ(sink.glyphs[0], ' ');
  EXPECT_EQ(sink.glyphs[1], 'B');
}

TEST(VideoConsole, ATonesStartsAndStopsOnTheSampleOfItsMoment) {
  KeepingSink sink;
  VideoConsole console(sink, "");
  console.Pause(275);
  console.ToneOn(294);
  console.Pause(550);
  console.ToneOff();
  console.Pause(100);
  console.Finish();
  const std::size_t on = 275 * 48, off = (275 + 550) * 48;
  for (std::size_t i = 0; i < on; ++i) ASSERT_EQ(sink.sound[i], 0.0f) << i;
  // The wave starts at the sample (its first value, at a step's middle, is 0).
  EXPECT_NE(sink.sound[on + 1], 0.0f);
  // It fades from the stop's sample over the ramp, then is silent.
  const std::size_t ramp = static_cast<std::size_t>(ToneSynth::kRampMs * 48);
  float justAfter = 0;
  for (std::size_t i = off; i < off + 10; ++i) justAfter = std::max(justAfter, std::fabs(sink.sound[i]));
  EXPECT_GT(justAfter, 0.1f);
  for (std::size_t i = off + ramp + 1; i < sink.sound.size(); ++i) ASSERT_EQ(sink.sound[i], 0.0f) << i;
}

TEST(VideoConsole, TonesTheTimerCannotMakeAreIgnored) {
  KeepingSink sink;
  VideoConsole console(sink, "");
  console.ToneOn(18);
  console.Pause(100);
  console.Finish();
  for (float sample : sink.sound) ASSERT_EQ(sample, 0.0f);
}

TEST(VideoConsole, TheSoundIsAsLongAsTheFramesAndTheLastFrameShowsTheEnd) {
  struct Case {
    int fps;
    std::size_t frames;  // the first at or after 1001 ms, and the one before it
  };
  for (const Case& c : {Case{60, 62}, Case{30, 32}}) {
    KeepingSink sink;
    VideoConsole console(sink, "", c.fps);
    console.Pause(1001);
    console.WriteText("E");
    console.Finish();
    ASSERT_EQ(sink.glyphs.size(), c.frames);
    EXPECT_EQ(sink.glyphs.back(), 'E');
    EXPECT_EQ(sink.sound.size(), c.frames * 48000 / c.fps);
  }
}

TEST(VideoConsole, AFrameShowsTheCursorAsTheMonitorShowedItForMostOfTheFrame) {
  for (int fps : kVideoFrameRates) {
    int changes = 0;
    for (std::int64_t frame = 0; frame < 10 * fps; ++frame) {
      int litSamples = 0;
      constexpr int kSamples = 100;
      for (int i = 0; i < kSamples; ++i) litSamples += VgaCursorLitAt((frame + (i + 0.5) / kSamples) * 1000.0 / fps);
      EXPECT_EQ(CursorLitOnFrame(frame, fps), litSamples > kSamples / 2) << "frame " << frame << " at " << fps;
      if (frame > 0) changes += CursorLitOnFrame(frame, fps) != CursorLitOnFrame(frame - 1, fps);
    }
    // As often as the hardware's blink, at every rate.
    EXPECT_NEAR(changes, 10 * 2000 / kVgaCursorBlinkPeriodMs, 1) << fps;
  }
}

TEST(VideoConsole, TheAnswerIsTypedAfterThePromptAsAPersonWould) {
  // The prompt stands from 1000 ms; "y" 0.6 s later, Enter 0.3 s after it.
  struct Seen : VideoSink {
    std::vector<std::uint8_t> answerCell;  // where the answer starts, after the prompt
    std::vector<std::uint8_t> boardCell;   // the verse board's corner
    void Frame(const TextScreen& screen, bool, bool) override {
      const testing::ShowWords& words = testing::GoldenWords();
      answerCell.push_back(screen.At(words.answerColumn, words.promptRow).glyph);
      boardCell.push_back(screen.At(19, 4).glyph);
    }
    void Sound(const float*, std::size_t) override {}
  } sink;
  VideoConsole console(sink, "y");
  RunProgram(console);
  console.Finish();
  EXPECT_EQ(sink.answerCell[95], ' ');
  EXPECT_EQ(sink.answerCell[96], 'y');    // 1600 ms
  EXPECT_EQ(sink.answerCell[113], 'y');
  EXPECT_EQ(sink.boardCell[113], ' ');
  EXPECT_EQ(sink.boardCell[114], 0xDA);   // 1900 ms: cleared, the verse scene drawn
  EXPECT_EQ(console.nowMs(), 1900u + 35755u + 700u);
}

TEST(VideoConsole, TheShowsLengthFollowsTheAnswersLengthAndTheRate) {
  // Title to the cleared screen: 1000 + 900 ms at the prompt + 36455 ms,
  // then the frame that shows the cleared screen.
  EXPECT_EQ(OutlineShow("y").frames, 2303);
  EXPECT_EQ(OutlineShow("n").frames, 2303);
  EXPECT_EQ(OutlineShow("yes").frames, 2303 + 18);  // two more keys, 0.3 s
  EXPECT_EQ(OutlineShow("y", 30).frames, 1152);
}

TEST(VideoConsole, TheCoverIsTheChorusWithItsWholeBoardLitAndNoCredit) {
  for (const char* answer : {"y", "n"}) {
    const TextScreen cover = OutlineShow(answer).cover;
    EXPECT_EQ(cover.At(12, 15).glyph, 0xDA) << answer;  // the board's corner
    EXPECT_EQ(cover.At(12, 15).foreground, 2) << answer;
    int lit = 0;
    for (int row = 16; row <= 19; ++row) {
      for (int column = 13; column <= 67; ++column) {
        const Cell& cell = cover.At(column, row);
        if (cell.glyph == ' ') continue;
        EXPECT_EQ(cell.foreground, 15) << answer << ": column " << column << ", row " << row;
        ++lit;
      }
    }
    EXPECT_GT(lit, 150) << answer;
    for (int column = 1; column <= kScreenColumns; ++column) EXPECT_EQ(cover.At(column, 21).glyph, ' ') << answer;
  }
}

TEST(VideoConsole, AFrameMarkedUnchangedIsThePictureOfTheFrameBefore) {
  struct Checking : VideoSink {
    VgaFrame before{}, now{};
    int frames = 0, reused = 0, wrong = 0;
    void Frame(const TextScreen& screen, bool cursorLit, bool unchanged) override {
      RenderVgaFrame(screen, cursorLit, now);
      if (unchanged) {
        ++reused;
        if (now != before) ++wrong;
      }
      before = now;
      ++frames;
    }
    void Sound(const float*, std::size_t) override {}
  } sink;
  VideoConsole console(sink, "y");
  RunProgram(console);
  console.Finish();
  EXPECT_EQ(sink.wrong, 0);
  // The cursor's blink and the syllables change the picture; most frames
  // repeat the one before.
  EXPECT_GT(sink.reused, sink.frames / 2);
}

}  // namespace
}  // namespace frostwhim
