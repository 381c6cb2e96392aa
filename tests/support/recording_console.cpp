/*
 * Feeds typed bytes to the line editor as keys and logs the console's calls in one list. Screen
 * calls reach the list through the mirror, while answers, tones and pauses are added by their own
 * methods, so their order relative to each other is kept. The reading position belongs to the
 * console, so a later answer continues where the last one stopped.
 */
#include "support/recording_console.h"

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "pc/key_decoder.h"
#include "pc/line_editor.h"

namespace frostwhim {

Key ScriptedKeys::NextKey() {
  // A byte may not complete a key, so feeding goes on until one is queued. When the bytes run out,
  // the decoder is flushed before the end is reported.
  while (pending_.Empty()) {
    if (at_ < bytes_.size()) {
      pending_.Push(decoder_.Feed(static_cast<std::uint8_t>(bytes_[at_++])));
    } else {
      pending_.Push(decoder_.Flush());
      if (pending_.Empty()) return Key{KeyKind::EndOfInput, 0};
    }
  }
  return pending_.Pop();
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
      // Without the cast, bytes from 80h up would give a negative index where char is signed.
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

RecordingConsole::RecordingConsole(std::string typed, bool utf8) : typed_(std::move(typed)), utf8_(utf8) {
  MirrorTo(&recorder_);
}

void RecordingConsole::Record(ConsoleCall::Kind kind, int first, int second, std::string text) {
  calls_.push_back(ConsoleCall{kind, first, second, std::move(text), nowMs_});
}

bool RecordingConsole::TakeBreak() {
  const bool asked = breakAsked_;
  // Clearing the request makes each one count once.
  breakAsked_ = false;
  return asked;
}

std::uint8_t RecordingConsole::ReadAnswerChar() {
  ServiceBreak();
  ScriptedKeys keys(typed_, typedAt_, utf8_);
  const std::uint8_t answer = ReadAnswerLine(*this, screen(), keys);
  Record(ConsoleCall::Kind::ReadAnswerChar, answer);
  return answer;
}

void RecordingConsole::SoundTone(std::uint16_t hz) { Record(ConsoleCall::Kind::ToneOn, hz); }

void RecordingConsole::ToneOff() {
  Record(ConsoleCall::Kind::ToneOff);
}

// Kept out of the call list: a stored 5 means the release came after the fifth call.
void RecordingConsole::ReleaseTones() { releasesAfterCalls_.push_back(calls_.size()); }

void RecordingConsole::Pause(std::uint16_t ms) {
  // Recorded before the clock moves, so a pause of 275 at 0 ms is stamped 0 and the next call 275.
  Record(ConsoleCall::Kind::Pause, ms);
  if (keepScreens_) screensAtPauses_.push_back(screen());
  nowMs_ += ms;
}

}  // namespace frostwhim
