#include "terminal/lyric_stream.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/utf8.h"
#include "terminal/palette.h"

namespace frostwhim {
namespace {

constexpr std::uint8_t kDarkGray = 8;  // the board's words before they are sung
constexpr std::uint8_t kWhite = 15;    // a sung syllable
constexpr std::string_view kBreakEcho = "^C\n";

}  // namespace

// What the line editor echoes, turned into the stream's text: live, with
// Backspace as a step back, where the user types; the finished line alone
// where nobody watches it being typed (a file, a pipe).
class LyricStream::AnswerEcho : public Console {
 public:
  explicit AnswerEcho(LyricStream& stream) : s_(stream) {}

  void MoveCursor(std::uint8_t column, std::uint8_t row) override {
    s_.screen_.MoveCursor(column, row);
    // The editor steps back only to erase: what stood from there on is gone.
    const int at = (row - s_.lineStartRow_) * kScreenColumns + (column - s_.lineStartColumn_);
    if (at < 0 || at >= s_.answerAt_) return;
    s_.Live(std::string(static_cast<std::size_t>(s_.answerAt_ - at), '\b'));
    s_.answerAt_ = at;
    s_.answer_.resize(static_cast<std::size_t>(at));
  }
  void WriteText(std::string_view text, std::uint16_t) override {
    s_.screen_.WriteText(text);
    for (char glyph : text) {
      if (static_cast<std::size_t>(s_.answerAt_) < s_.answer_.size()) {
        s_.answer_[static_cast<std::size_t>(s_.answerAt_)] = glyph;
      } else {
        s_.answer_ += glyph;
      }
      ++s_.answerAt_;
    }
    s_.Live(s_.Glyphs(text));
  }
  void NewLine() override {
    s_.screen_.NewLine();
    s_.EndAnswerLine("\n");
  }

  void ClearScreen() override {}
  void SetForeground(std::uint8_t) override {}
  void SetBackground(std::uint8_t) override {}
  std::uint8_t ReadAnswerChar() override { return '\r'; }
  void ToneOn(std::uint16_t) override {}
  void ToneOff() override {}
  void Pause(std::uint16_t) override {}
  void ReleaseTones() override {}

 private:
  LyricStream& s_;
};

LyricStream::LyricStream(TextSink& stream, const LyricStreamSetup& setup)
    : stream_(stream), setup_(setup) {}

void LyricStream::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  stream_.Write(bytes);
  lineOpen_ = bytes.back() != '\n';
}

void LyricStream::Live(std::string_view bytes) {
  if (setup_.promptTerminal != nullptr) {
    setup_.promptTerminal->Write(bytes);
  } else if (setup_.streamIsInputTerminal) {
    Send(bytes);
  }
}

void LyricStream::EndOpenLine() {
  if (lineOpen_) Send("\n");
}

std::string LyricStream::Glyphs(std::string_view cp437) const {
  std::string out;
  for (char byte : cp437) {
    const auto glyph = static_cast<std::uint8_t>(byte);
    if (setup_.utf8) {
      AppendUtf8(out, kCp437ToUnicode[glyph]);
    } else {
      out += PlainLookAlike(glyph);
    }
  }
  return out;
}

bool LyricStream::LightsASyllable(std::string_view text) const {
  return text.size() == 1 && screen_.Foreground() == kWhite &&
         screen_.At(screen_.CursorColumn(), screen_.CursorRow()).foreground == kDarkGray;
}

void LyricStream::FollowBoardRow() {
  if (boardRow_ == 0 || screen_.CursorRow() <= boardRow_) return;
  Send(std::string(static_cast<std::size_t>(screen_.CursorRow() - boardRow_), '\n'));
  boardRow_ = screen_.CursorRow();
}

void LyricStream::Flush() {
  Send(held_);
  held_.clear();
}

void LyricStream::ClearScreen() {
  Flush();
  EndOpenLine();
  screen_.ClearScreen();
  boardRow_ = 0;  // a new picture: its board starts afresh
}

void LyricStream::MoveCursor(std::uint8_t column, std::uint8_t row) {
  screen_.MoveCursor(column, row);
  if (phase_ == Phase::Song) FollowBoardRow();
}

void LyricStream::WriteText(std::string_view text, std::uint16_t width) {
  const std::string padding(width > text.size() ? width - text.size() : 0, ' ');
  if (phase_ != Phase::Song) {
    held_ += padding + Glyphs(text);
  } else if (LightsASyllable(text)) {
    FollowBoardRow();
    if (boardRow_ == 0) boardRow_ = screen_.CursorRow();
    Send(Glyphs(text));
  } else if (boardRow_ != 0) {
    // After the song (the credit): a line of its own.
    EndOpenLine();
    Send(padding + Glyphs(text));
  }
  // Anything else draws a picture, which the stream leaves out.
  screen_.WriteText(text, width);
  if (phase_ == Phase::Song && boardRow_ != 0) boardRow_ = std::max(boardRow_, screen_.CursorRow());
}

void LyricStream::NewLine() {
  screen_.NewLine();
  if (phase_ != Phase::Song) {
    held_ += '\n';
    Flush();
  } else if (boardRow_ != 0) {
    Send("\n");
    boardRow_ = screen_.CursorRow();
  }
}

std::uint8_t LyricStream::ReadAnswer(KeySource& keys) {
  phase_ = Phase::Answer;
  prompt_ = held_;
  held_.clear();
  lineStartColumn_ = screen_.CursorColumn();
  lineStartRow_ = screen_.CursorRow();
  if (setup_.promptTerminal != nullptr) {
    // The stream gets the prompt with its answer: on a terminal it shares
    // with the prompt (through tee), the two never interleave.
    setup_.promptTerminal->Write(prompt_);
  } else {
    Send(prompt_);
    prompt_.clear();
  }
  AnswerEcho echo(*this);
  const std::uint8_t answer = ReadAnswerLine(echo, screen_, keys);
  phase_ = Phase::Song;
  return answer;
}

void LyricStream::EndAnswerLine(std::string_view ending) {
  // An empty first line is followed by one more, on the next line.
  const bool another = answerLines_ == 0 && answer_.empty() && ending == "\n";
  if (setup_.promptTerminal != nullptr) {
    const int shown = lineStartColumn_ - 1 + static_cast<int>(answer_.size());
    if (setup_.wipePromptLine && !another && shown < setup_.promptTerminalColumns) {
      setup_.promptTerminal->Write("\r" + std::string(static_cast<std::size_t>(shown), ' ') + "\r");
    } else {
      setup_.promptTerminal->Write(ending);
    }
  }
  if (setup_.promptTerminal == nullptr && setup_.streamIsInputTerminal) {
    Send(ending);
  } else {
    Send(prompt_ + Glyphs(answer_) + std::string(ending));
    prompt_.clear();
  }
  ++answerLines_;
  answer_.clear();
  answerAt_ = 0;
  lineStartColumn_ = screen_.CursorColumn();
  lineStartRow_ = screen_.CursorRow();
}

void LyricStream::Break() {
  screen_.WriteText("^C");
  screen_.NewLine();
  if (phase_ == Phase::Answer) {
    EndAnswerLine(kBreakEcho);
    return;
  }
  Flush();
  Send(kBreakEcho);
}

}  // namespace frostwhim
