#include "support/recording_console.h"

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "pc/key_decoder.h"
#include "pc/line_editor.h"

namespace frostwhim {

Key ScriptedKeys::NextKey() {
  while (pendingAt_ == pending_.count) {
    pendingAt_ = 0;
    if (at_ < bytes_.size()) {
      pending_ = decoder_.Feed(static_cast<std::uint8_t>(bytes_[at_++]));
    } else {
      pending_ = decoder_.Flush();
      if (pending_.count == 0) return Key{KeyKind::EndOfInput, 0};
    }
  }
  return pending_.key[pendingAt_++];
}

std::string Describe(const ConsoleCall& call) {
  using Kind = ConsoleCall::Kind;
  const std::string a = std::to_string(call.first);
  const std::string b = std::to_string(call.second);
  switch (call.kind) {
    case Kind::ClearScreen: return "clear";
    case Kind::MoveCursor: return "move " + a + "," + b;
    case Kind::SetForeground: return "foreground " + a;
    case Kind::SetBackground: return "background " + a;
    case Kind::WriteText: {
      std::string shown;
      for (char byte : call.text) AppendUtf8(shown, kCp437ToUnicode[static_cast<unsigned char>(byte)]);
      return (call.first ? "text " + a + " \"" : "text \"") + shown + "\"";
    }
    case Kind::NewLine: return "newline";
    case Kind::ReadAnswerChar: return "answer " + a;
    case Kind::ToneOn: return "tone " + a;
    case Kind::ToneOff: return "tone off";
    case Kind::Pause: return "pause " + a;
  }
  return "?";
}

RecordingConsole::RecordingConsole(std::string typed, bool utf8)
    : typed_(std::move(typed)), utf8_(utf8) {}

void RecordingConsole::Record(ConsoleCall::Kind kind, int first, int second, std::string text) {
  calls_.push_back(ConsoleCall{kind, first, second, std::move(text), nowMs_});
}

void RecordingConsole::ClearScreen() {
  Record(ConsoleCall::Kind::ClearScreen);
  screen_.ClearScreen();
}

void RecordingConsole::MoveCursor(std::uint8_t column, std::uint8_t row) {
  Record(ConsoleCall::Kind::MoveCursor, column, row);
  screen_.MoveCursor(column, row);
}

void RecordingConsole::SetForeground(std::uint8_t colour) {
  Record(ConsoleCall::Kind::SetForeground, colour);
  screen_.SetForeground(colour);
}

void RecordingConsole::SetBackground(std::uint8_t colour) {
  Record(ConsoleCall::Kind::SetBackground, colour);
  screen_.SetBackground(colour);
}

void RecordingConsole::WriteText(std::string_view text, std::uint16_t width) {
  Record(ConsoleCall::Kind::WriteText, width, 0, std::string(text));
  screen_.WriteText(text, width);
}

void RecordingConsole::NewLine() {
  Record(ConsoleCall::Kind::NewLine);
  screen_.NewLine();
}

std::uint8_t RecordingConsole::ReadAnswerChar() {
  ScriptedKeys keys(typed_, typedAt_, utf8_);
  const std::uint8_t answer = ReadAnswerLine(*this, screen_, keys);
  Record(ConsoleCall::Kind::ReadAnswerChar, answer);
  return answer;
}

void RecordingConsole::ToneOn(std::uint16_t hz) {
  Record(ConsoleCall::Kind::ToneOn, hz);
}

void RecordingConsole::ToneOff() {
  Record(ConsoleCall::Kind::ToneOff);
}

void RecordingConsole::ReleaseTones() { releasesAfterCalls_.push_back(calls_.size()); }

void RecordingConsole::Pause(std::uint16_t ms) {
  Record(ConsoleCall::Kind::Pause, ms);
  if (keepScreens_) screensAtPauses_.push_back(screen_);
  nowMs_ += ms;
}

}  // namespace frostwhim
