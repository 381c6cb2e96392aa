// The show as plain text, for a terminal that cannot place its cursor and
// for output that is not a terminal (a file, a pipe, a screen reader): the
// title's lines, the prompt and the answer, then the words as they are sung,
// each syllable's letters the moment it lights, a line end wherever the
// board starts a new line, and the credit on a line of its own. Nothing but
// text and line ends: no colours, no cursor movement.
//
// It is fed the console's calls and tells the lyrics from the pictures by
// what the show does: a scene prints its board's words in dark gray, and a
// syllable lights up as single characters written over them in white.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/line_editor.h"
#include "pc/text_screen.h"

namespace frostwhim {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

struct LyricStreamSetup {
  bool utf8 = true;  // glyphs as UTF-8; otherwise as plain look-alikes
  // The stream goes to the terminal the answer is typed on: the answer is
  // echoed into it as typed, Backspace and Esc included.
  bool streamIsInputTerminal = false;
  // The terminal the answer is typed on, when the stream goes elsewhere: it
  // shows the prompt and the typing. nullptr: nobody types there.
  TextSink* promptTerminal = nullptr;
  // Once answered, the prompt's line is wiped from that terminal.
  bool wipePromptLine = false;
  int promptTerminalColumns = 80;
};

class LyricStream {
 public:
  LyricStream(TextSink& stream, const LyricStreamSetup& setup);

  void ClearScreen();
  void MoveCursor(std::uint8_t column, std::uint8_t row);
  void SetForeground(std::uint8_t colour) { screen_.SetForeground(colour); }
  void SetBackground(std::uint8_t colour) { screen_.SetBackground(colour); }
  void WriteText(std::string_view text, std::uint16_t width = 0);
  void NewLine();
  // Before a wait: sends what is held back.
  void Flush();
  // The answer line, edited as on the screen; its first character, as
  // ReadAnswerLine gives it. The unfinished line before it is its prompt.
  std::uint8_t ReadAnswer(KeySource& keys);
  // Ctrl-C: "^C" and a line end where the text stands.
  void Break();

 private:
  class AnswerEcho;
  enum class Phase : std::uint8_t { Title, Answer, Song };

  void Send(std::string_view bytes);
  // To where the user watches the answer being typed, if anywhere.
  void Live(std::string_view bytes);
  void EndOpenLine();
  void EndAnswerLine(std::string_view ending);
  std::string Glyphs(std::string_view cp437) const;
  bool LightsASyllable(std::string_view text) const;
  void FollowBoardRow();

  TextSink& stream_;
  LyricStreamSetup setup_;
  TextScreen screen_;
  Phase phase_ = Phase::Title;
  // Before the answer, an unfinished line waits for its line end or a wait:
  // if it turns out to be the prompt, it goes where the user types.
  std::string held_;
  bool lineOpen_ = false;  // the stream's last line has no line end yet
  int boardRow_ = 0;       // the row being sung; 0 before a picture's first syllable

  // The answer line as the user edits it.
  std::string prompt_;     // still owed to the stream
  std::string answer_;     // code page 437, as typed so far
  int answerAt_ = 0;       // where the echo's cursor stands in it
  int answerLines_ = 0;    // lines already ended
  int lineStartColumn_ = 1;
  int lineStartRow_ = 1;
};

}  // namespace frostwhim
