// A console for tests: the editions' own screen console (so the same rules
// hold: the tone floor, the break), recording every call with the moment it
// was made, on a hand-stepped clock that only Pause moves, so a whole show
// runs in milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/key_queue.h"
#include "base/screen_console.h"
#include "pc/key_decoder.h"
#include "pc/line_editor.h"
#include "pc/text_screen.h"

namespace frostwhim {

struct ConsoleCall {
  enum class Kind : std::uint8_t {
    ClearScreen, MoveCursor, SetForeground, SetBackground, WriteText, NewLine,
    ReadAnswerChar, ToneOn, ToneOff, Pause,
  };
  Kind kind;
  int first = 0;   // column, colour, width, hz, ms or the answer
  int second = 0;  // row
  std::string text;
  std::uint64_t atMs = 0;
};

// One line per call, such as "text \"Dash\"", "move 20,5" or "pause 275";
// texts shown in UTF-8.
std::string Describe(const ConsoleCall& call);

// Keys from the bytes a user would type; the input ends after them. `at`
// is where reading stands, kept by the caller across answer lines.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys(const std::string& bytes, std::size_t& at, bool utf8)
      : bytes_(bytes), at_(at), decoder_(utf8) {}
  Key NextKey() override;

 private:
  const std::string& bytes_;
  std::size_t& at_;
  KeyDecoder decoder_;
  KeyQueue pending_;
};

class RecordingConsole : public ScreenConsole {
 public:
  // `typed`: the bytes the user types at the prompt; the input ends after them.
  explicit RecordingConsole(std::string typed = "n\r", bool utf8 = true);

  std::uint8_t ReadAnswerChar() override;
  void ToneOff() override;
  void Pause(std::uint16_t ms) override;
  void ReleaseTones() override;

  // A Ctrl-C, as an edition notes it: acted on at the next text, line end,
  // clear or key read.
  void AskForBreak() { breakAsked_ = true; }
  // How many times the console silenced the tone for a break.
  int breakStops() const { return breakStops_; }
  // With keepScreens, the screen as it stood at each Pause, in order.
  void KeepScreensAtPauses(bool keep) { keepScreens_ = keep; }
  const std::vector<TextScreen>& screensAtPauses() const { return screensAtPauses_; }
  const std::vector<ConsoleCall>& calls() const { return calls_; }
  std::uint64_t nowMs() const { return nowMs_; }
  // How many calls had been made when the tones were released, if they were.
  const std::vector<std::size_t>& releasesAfterCalls() const { return releasesAfterCalls_; }

 private:
  void Record(ConsoleCall::Kind kind, int first = 0, int second = 0, std::string text = {});
  void SoundTone(std::uint16_t hz) override;
  bool TakeBreak() override;
  void StopForBreak() override { ++breakStops_; }
  // Every screen call, in the order the screen model gets them.
  class Recorder : public ScreenMirror {
   public:
    explicit Recorder(RecordingConsole& console) : console_(console) {}
    void ClearScreen() override { console_.Record(ConsoleCall::Kind::ClearScreen); }
    void MoveCursor(std::uint8_t column, std::uint8_t row) override {
      console_.Record(ConsoleCall::Kind::MoveCursor, column, row);
    }
    void SetForeground(std::uint8_t colour) override { console_.Record(ConsoleCall::Kind::SetForeground, colour); }
    void SetBackground(std::uint8_t colour) override { console_.Record(ConsoleCall::Kind::SetBackground, colour); }
    void WriteText(std::string_view text, std::uint16_t width) override {
      console_.Record(ConsoleCall::Kind::WriteText, width, 0, std::string(text));
    }
    void NewLine() override { console_.Record(ConsoleCall::Kind::NewLine); }

   private:
    RecordingConsole& console_;
  };

  Recorder recorder_{*this};
  std::vector<ConsoleCall> calls_;
  std::string typed_;
  bool utf8_;
  std::size_t typedAt_ = 0;
  std::uint64_t nowMs_ = 0;
  bool keepScreens_ = false;
  std::vector<TextScreen> screensAtPauses_;
  std::vector<std::size_t> releasesAfterCalls_;
  bool breakAsked_ = false;
  int breakStops_ = 0;
};

}  // namespace frostwhim
