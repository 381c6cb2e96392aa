#include "video/video_console.h"

#include <algorithm>

#include "pc/line_editor.h"
#include "pc/vga.h"
#include "sequence/program.h"

namespace frostwhim {
namespace {

// The answer's keys, each pressed at its moment after the prompt appeared:
// asking for the next key moves the video's clock on to it. After the Enter
// the input has ended (an empty answer's second line ends at once).
class TypedKeys : public KeySource {
 public:
  TypedKeys(VideoConsole& console, const std::string& answer) : console_(console) {
    KeyDecoder decoder(/*utf8=*/true);
    auto take = [this](const KeyDecoder::Keys& keys) {
      for (int i = 0; i < keys.count; ++i) keys_.push_back(keys.key[i]);
    };
    for (char byte : answer) take(decoder.Feed(static_cast<std::uint8_t>(byte)));
    take(decoder.Flush());
    keys_.push_back(Key{KeyKind::Enter, 0});
  }

  Key NextKey() override {
    if (next_ == keys_.size()) return Key{KeyKind::EndOfInput, 0};
    const bool enter = next_ + 1 == keys_.size();
    std::uint64_t wait = next_ == 0 ? kFirstKeyAfterPromptMs : kBetweenKeysMs;
    if (enter && next_ > 0) wait = kEnterAfterLastKeyMs;
    console_.AdvanceTo(console_.nowMs() + wait);
    return keys_[next_++];
  }

 private:
  VideoConsole& console_;
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// Sound is handed over in pieces of at most this many samples (0.1 s).
constexpr std::size_t kSoundPiece = 4800;

// A sink that keeps nothing: the show's length is all that is wanted.
class CountingSink : public VideoSink {
 public:
  void Frame(const TextScreen&, bool, bool) override {}
  void Sound(const float*, std::size_t) override {}
};

}  // namespace

VideoConsole::VideoConsole(VideoSink& sink, std::string answer)
    : sink_(sink), answer_(std::move(answer)), sound_(kSoundPiece) {}

void VideoConsole::ClearScreen() { screen_.ClearScreen(); }
void VideoConsole::MoveCursor(std::uint8_t column, std::uint8_t row) { screen_.MoveCursor(column, row); }
void VideoConsole::SetForeground(std::uint8_t colour) { screen_.SetForeground(colour); }
void VideoConsole::SetBackground(std::uint8_t colour) { screen_.SetBackground(colour); }
void VideoConsole::WriteText(std::string_view text, std::uint16_t width) { screen_.WriteText(text, width); }
void VideoConsole::NewLine() { screen_.NewLine(); }

std::uint8_t VideoConsole::ReadAnswerChar() {
  TypedKeys keys(*this, answer_);
  return ReadAnswerLine(*this, screen_, keys);
}

void VideoConsole::ToneOn(std::uint16_t hz) {
  // The PC timer cannot divide down to 18 Hz or less.
  if (hz <= 18) return;
  synth_.SetPitch(PcTimerPitchHz(hz));
}

void VideoConsole::ToneOff() { synth_.SetPitch(0.0); }

void VideoConsole::Pause(std::uint16_t ms) { AdvanceTo(nowMs_ + ms); }

void VideoConsole::AdvanceTo(std::uint64_t ms) {
  if (ms < nowMs_) return;
  // The screen as it stands now is what every frame shows until the clock
  // reaches `ms`; a change made at `ms` lands on the first frame from it.
  MakeFramesBefore(FrameAtOrAfter(ms));
  MakeSoundBefore(SampleAt(ms));
  nowMs_ = ms;
}

void VideoConsole::Finish() {
  const std::int64_t frames = FrameAtOrAfter(nowMs_) + 1;
  MakeFramesBefore(frames);
  MakeSoundBefore(static_cast<std::uint64_t>(frames) * kVideoSamplesPerFrame);
}

void VideoConsole::MakeFramesBefore(std::int64_t frame) {
  for (; framesMade_ < frame; ++framesMade_) {
    const bool cursorLit = VgaCursorLitAt(framesMade_ * 1000.0 / kVideoFramesPerSecond);
    const bool unchanged = framesMade_ > 0 && screen_.Revision() == shownRevision_ &&
                           cursorLit == shownCursorLit_ &&
                           (!cursorLit || (screen_.CursorColumn() == shownColumn_ && screen_.CursorRow() == shownRow_));
    sink_.Frame(screen_, cursorLit, unchanged);
    shownRevision_ = screen_.Revision();
    shownCursorLit_ = cursorLit;
    shownColumn_ = screen_.CursorColumn();
    shownRow_ = screen_.CursorRow();
  }
}

void VideoConsole::MakeSoundBefore(std::uint64_t sample) {
  while (samplesMade_ < sample) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(sample - samplesMade_, kSoundPiece));
    synth_.Render(sound_.data(), static_cast<int>(count));
    sink_.Sound(sound_.data(), count);
    samplesMade_ += count;
  }
}

std::int64_t ShowFrames(const std::string& answer) {
  CountingSink sink;
  VideoConsole console(sink, answer);
  RunProgram(console);
  console.Finish();
  return console.framesMade();
}

}  // namespace frostwhim
