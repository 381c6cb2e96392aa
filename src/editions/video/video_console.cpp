#include "video/video_console.h"

#include <algorithm>

#include "base/key_queue.h"
#include "pc/key_decoder.h"
#include "pc/line_editor.h"
#include "pc/vga.h"

namespace frostwhim {
namespace {

// The answer's keys, each pressed at its moment after the prompt appeared:
// asking for the next key moves the video's clock on to it. After the Enter
// the input has ended (an empty answer's second line ends at once).
class TypedKeys : public KeySource {
 public:
  TypedKeys(VideoConsole& console, const std::string& answer) : console_(console) {
    KeyDecoder decoder(/*utf8=*/true);
    for (char byte : answer) keys_.Push(decoder.Feed(static_cast<std::uint8_t>(byte)));
    keys_.Push(decoder.Flush());
    keys_.Push(Key{KeyKind::Enter, 0});
  }

  Key NextKey() override {
    if (keys_.Empty()) return Key{KeyKind::EndOfInput, 0};
    const bool enter = keys_.Size() == 1;
    std::uint64_t wait = first_ ? kFirstKeyAfterPromptMs : kBetweenKeysMs;
    if (enter && !first_) wait = kEnterAfterLastKeyMs;
    first_ = false;
    console_.AdvanceTo(console_.nowMs() + wait);
    return keys_.Pop();
  }

 private:
  VideoConsole& console_;
  KeyQueue keys_;
  bool first_ = true;
};

// Sound is handed over in pieces of at most this many samples (0.1 s).
constexpr std::size_t kSoundPiece = 4800;

}  // namespace

VideoConsole::VideoConsole(VideoSink& sink, std::string answer)
    : sink_(sink), answer_(std::move(answer)), sound_(kSoundPiece) {}

std::uint8_t VideoConsole::ReadAnswerChar() {
  TypedKeys keys(*this, answer_);
  return ReadAnswerLine(*this, screen(), keys);
}

void VideoConsole::SoundTone(std::uint16_t hz) { synth_.SetPitch(PcTimerPitchHz(hz)); }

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
    const bool unchanged = framesMade_ > 0 && !shown_.CellsChanged(screen()) && cursorLit == shownCursorLit_ &&
                           (!cursorLit || !shown_.CursorMoved(screen()));
    sink_.Frame(screen(), cursorLit, unchanged);
    shown_.ShowRevision(screen());
    shown_.ShowCursor(screen());
    shownCursorLit_ = cursorLit;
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

}  // namespace frostwhim
