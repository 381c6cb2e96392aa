// The show as a plain text stream: what it holds and when, on the recording
// console's hand-stepped clock; and which form the show takes for which
// standard descriptors.
#include "terminal/lyric_stream.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/presentation.h"
#include "support/recording_console.h"
#include "support/golden_screen.h"
#include "sequence/program.h"
#include "board/show_state.h"
#include "board/syllable_player.h"

namespace frostwhim {
namespace {

// One Write call with the moment it came. Keeping the calls apart lets a test check when each
// piece went out and not only what the whole text was.
struct Chunk {
  std::uint64_t atMs;
  std::string bytes;
};

class RecordingSink : public TextSink {
 public:
  // The clock is only read and not owned, so it must outlive the sink. Without one, every chunk is
  // stamped 0, which is enough where a test looks at the text alone.
  explicit RecordingSink(const RecordingConsole* clock = nullptr) : clock_(clock) {}
  void Write(std::string_view bytes) override {
    chunks.push_back({clock_ ? clock_->nowMs() : 0, std::string(bytes)});
  }
  std::string Text() const {
    std::string out;
    for (const Chunk& chunk : chunks) out += chunk.bytes;
    return out;
  }
  std::vector<Chunk> chunks;

 private:
  const RecordingConsole* clock_;
};

// The whole show told as a stream, timed by the recording console. A break
// may be asked for at a moment; it is acted on at the next text, as the
// terminal does.
class StreamedConsole : public Console {
 public:
  StreamedConsole(std::string typed, LyricStreamSetup setup, bool utf8 = true)
      : typed_(std::move(typed)), utf8_(utf8), stream_(&recording_), lyrics_(stream_, WithPrompt(setup)) {}

  // The recording goes first, the stream second, and only then is the break looked at, so the text
  // that trips a break has already been passed to the stream.
  void ClearScreen() override { recording_.ClearScreen(); lyrics_.ClearScreen(); AfterOutput(); }
  // Moves and colours do not look for a break. A moment that has passed waits for the next clear,
  // text or line end.
  void MoveCursor(std::uint8_t c, std::uint8_t r) override { recording_.MoveCursor(c, r); lyrics_.MoveCursor(c, r); }
  void SetForeground(std::uint8_t c) override { recording_.SetForeground(c); lyrics_.SetForeground(c); }
  void SetBackground(std::uint8_t c) override { recording_.SetBackground(c); lyrics_.SetBackground(c); }
  void WriteText(std::string_view text, std::uint16_t width) override {
    recording_.WriteText(text, width);
    lyrics_.WriteText(text, width);
    AfterOutput();
  }
  void NewLine() override { recording_.NewLine(); lyrics_.NewLine(); AfterOutput(); }
  // The scripted keys are wrapped so that a break can fall between two of them. The stream asks
  // the wrapper, the wrapper counts, and a break leaves this call as an exception.
  std::uint8_t ReadAnswerChar() override {
    ScriptedKeys scripted(typed_, typedAt_, utf8_);
    BreakingKeys keys(*this, scripted);
    return lyrics_.ReadAnswer(keys);
  }
  void ToneOn(std::uint16_t hz) override { recording_.ToneOn(hz); }
  void ToneOff() override { recording_.ToneOff(); }
  // The flush comes before the clock moves. Text still held back is then stamped with the moment
  // it was written; the other way round it would seem to come out only after the pause.
  void Pause(std::uint16_t ms) override { lyrics_.Flush(); recording_.Pause(ms); }
  void ReleaseTones() override {}

  void BreakAtMs(std::uint64_t ms) { breakAtMs_ = ms; }
  // Counted from 1 across the whole run. The key with this number is never handed over: with 3 and
  // "abc" typed, a and b reach the line and c does not.
  void BreakAtKey(int n) { breakAtKey_ = n; }
  const RecordingSink& stream() const { return stream_; }
  const RecordingSink& prompt() const { return prompt_; }

 private:
  class BreakingKeys : public KeySource {
   public:
    BreakingKeys(StreamedConsole& console, KeySource& keys) : console_(console), keys_(keys) {}
    Key NextKey() override {
      if (++console_.keysRead_ == console_.breakAtKey_) console_.Break();
      return keys_.NextKey();
    }

   private:
    StreamedConsole& console_;
    KeySource& keys_;
  };

  // Called while the members are still being built. It swaps the caller's marker for the address
  // of this console's own prompt sink, so the marker is compared with null but never followed.
  // Null stays null and means that there is no other terminal.
  LyricStreamSetup WithPrompt(LyricStreamSetup setup) {
    if (setup.promptTerminal != nullptr) setup.promptTerminal = &prompt_;
    return setup;
  }
  void AfterOutput() {
    if (recording_.nowMs() >= breakAtMs_) Break();
  }
  // The stream gets its ^C first. The exception then unwinds the show, so nothing placed after the
  // throw would run.
  void Break() {
    lyrics_.Break();
    throw BreakRequested{};
  }

  std::string typed_;
  std::size_t typedAt_ = 0;
  bool utf8_;
  // Members are built in the order they are declared. stream_ takes the address of recording_, and
  // lyrics_ is given both sinks, so lyrics_ must stay below them; moved up, it would be handed
  // sinks that are not constructed yet.
  RecordingConsole recording_;
  RecordingSink stream_;
  RecordingSink prompt_;
  LyricStream lyrics_;
  // Both defaults mean no break: the clock does not get to the largest 64-bit value, and a key
  // count that starts at 1 never meets -1.
  std::uint64_t breakAtMs_ = ~0ull;
  int breakAtKey_ = -1;
  int keysRead_ = 0;
};

// Any non-null pointer: the console puts its own prompt terminal there.
TextSink* const kPromptTerminal = reinterpret_cast<TextSink*>(1);

// The title as the stream writes it: its rows, each with its line end.
std::string Title() {
  std::string title;
  for (const std::string& row : testing::GoldenWords().titleRows) title += row + "\n";
  return title;
}

// The prompt, and after it what the stream or the other terminal shows.
std::string Asked(const std::string& then) { return testing::GoldenWords().prompt + then; }

TEST(Stream, WholeShowMatchesTheGoldenFile) {
  StreamedConsole console("y\r", {});
  EXPECT_EQ(RunProgram(console), 0);
  const std::string actual = console.stream().Text();
  EXPECT_EQ(actual, testing::GoldenFile("show_stream.txt", actual));
  EXPECT_EQ(actual.find('\x1b'), std::string::npos);
}

// Every letter goes out the moment its syllable lights, every line end the
// moment the board moves to a new row (not when the next line begins), as
// the show's golden timeline has them.
TEST(Stream, LettersAndLineEndsGoOutOnTheShowsSchedule) {
  std::vector<Chunk> expected;
  {
    std::istringstream timeline(testing::ReadGolden("show_timeline.txt"));
    const std::regex pause(R"re(pause (\d+))re"), move(R"re(move \d+,(\d+))re"), letter(R"re(text "(.)")re");
    std::uint64_t nowMs = 0;
    bool answered = false;
    int row = 0;      // the cursor's row
    int sungRow = 0;  // the row of the picture's last letter, 0 before its first
    std::string line;
    std::smatch m;
    while (std::getline(timeline, line)) {
      if (std::regex_match(line, m, pause)) nowMs += std::stoul(m[1]);
      if (line.starts_with("answer")) answered = true;
      if (!answered) continue;
      if (line == "clear") sungRow = 0;
      if (std::regex_match(line, m, move)) {
        row = std::stoi(m[1]);
        if (sungRow != 0 && row > sungRow) expected.push_back({nowMs, std::string(row - sungRow, '\n')});
        if (sungRow != 0) sungRow = std::max(sungRow, row);
      }
      if (std::regex_match(line, m, letter)) {
        expected.push_back({nowMs, m[1]});
        if (sungRow == 0) sungRow = row;
      }
    }
  }
  ASSERT_GT(expected.size(), 400u);

  StreamedConsole console("y\r", {});
  RunProgram(console);
  const auto& chunks = console.stream().chunks;
  std::size_t at = 0;
  while (at < chunks.size() && chunks[at].bytes != "D") ++at;
  ASSERT_LT(at + expected.size(), chunks.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(chunks[at + i].bytes, expected[i].bytes) << "chunk " << i;
    ASSERT_EQ(chunks[at + i].atMs, expected[i].atMs) << "chunk " << i << " " << expected[i].bytes;
  }
  // Then the credit on a line of its own, 35755 ms after the first letter.
  const Chunk& credit = chunks[at + expected.size()];
  const testing::ShowWords& words = testing::GoldenWords();
  EXPECT_EQ(credit.bytes, std::string(words.creditField - words.credit.size(), ' ') + words.credit);
  EXPECT_EQ(credit.atMs - chunks[at].atMs, 35755u);
  EXPECT_EQ(chunks.back().bytes, "\n");
}

// ---- the answer line -----------------------------------------------------

enum class Typing { FromAFile, OnTheStream, OnAnotherTerminal, OnAnotherTerminalWiped };

// One typed input and what must come of it. The answer is the first character of the first line as
// a code page byte, so a typed é is 0x82, or 13 when that line is empty. The columns matter only
// where there is another terminal.
struct AnswerCase {
  const char* name;
  std::string typed;
  Typing typing;
  std::string stream;  // between the title and the first letter
  std::string prompt;  // what the other terminal shows
  std::uint8_t answer;
  bool utf8 = true;
  int columns = 80;
};
// GoogleTest finds this through the argument's type, so it must stay in the same namespace.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class StreamAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(StreamAnswer, ReachesTheStreamAndWhoeverTypes) {
  const AnswerCase& c = GetParam();
  LyricStreamSetup setup;
  setup.utf8 = c.utf8;
  setup.streamIsInputTerminal = c.typing == Typing::OnTheStream;
  if (c.typing == Typing::OnAnotherTerminal || c.typing == Typing::OnAnotherTerminalWiped) {
    setup.promptTerminal = kPromptTerminal;
    setup.wipePromptLine = c.typing == Typing::OnAnotherTerminalWiped;
    setup.promptTerminalColumns = c.columns;
  }
  StreamedConsole console(c.typed, setup, c.utf8);
  ShowState show;
  RunProgram(console, show);
  EXPECT_EQ(show.soundAnswer, c.answer);
  const std::string text = console.stream().Text();
  const std::string title = Title();
  ASSERT_TRUE(text.starts_with(title));
  EXPECT_EQ(text.substr(title.size(), text.find("Dash") - title.size()), c.stream);
  EXPECT_EQ(console.prompt().Text(), c.prompt);
  if (setup.promptTerminal != nullptr) {
    // The stream gets the prompt with its answer, never before: on a
    // terminal both reach (through tee) the two would run into each other.
    for (const Chunk& chunk : console.stream().chunks) {
      if (chunk.bytes.starts_with(testing::GoldenWords().prompt)) {
        EXPECT_TRUE(chunk.bytes.ends_with("\n")) << chunk.bytes;
      }
    }
  }
}

// 200 letters are typed in the case that uses this, but no more than these are kept and echoed.
const std::string kLongest(kLongestAnswer, 'y');

INSTANTIATE_TEST_SUITE_P(
    Stream, StreamAnswer,
    ::testing::Values(
        AnswerCase{"FromAFileTheFinishedLineOnly", "ab\x7f" "c\r", Typing::FromAFile,
                   Asked("ac\n"), "", 'a'},
        AnswerCase{"FromAFileEscClearsTheLine", "abc\x1b\x7fy\r", Typing::FromAFile,
                   Asked("y\n"), "", 'y'},
        AnswerCase{"EmptyLineReadsOneMore", "\ryes\r", Typing::FromAFile,
                   Asked("\nyes\n"), "", '\r'},
        AnswerCase{"NoInputAtAll", "", Typing::FromAFile, Asked("\n\n"), "", '\r'},
        AnswerCase{"AtMost126Characters", std::string(200, 'y') + "\r", Typing::FromAFile,
                   Asked(kLongest + "\n"), "", 'y'},
        AnswerCase{"TypedOnTheStreamItselfEchoedOnceWithItsEditing", "ab\x7fy\r", Typing::OnTheStream,
                   Asked("ab\b \by\n"), "", 'a'},
        AnswerCase{"EscOnTheStreamStepsBackOverEverything", "ab\x1b\x7fn\r", Typing::OnTheStream,
                   Asked("ab\b \b\b \bn\n"), "", 'n'},
        AnswerCase{"OnAnotherTerminalTheLineStaysThere", "ab\x7fy\r", Typing::OnAnotherTerminal,
                   Asked("ay\n"), Asked("ab\b \by\n"), 'a'},
        AnswerCase{"OnAnotherTerminalWipedForTheStreamsCopy", "yes\r", Typing::OnAnotherTerminalWiped,
                   Asked("yes\n"),
                   Asked("yes\r") + std::string(Asked("yes").size(), ' ') + "\r", 'y'},
        AnswerCase{"WipedEmptyLineKeepsThePromptForTheNextLine", "\ry\r", Typing::OnAnotherTerminalWiped,
                   Asked("\ny\n"), Asked("\ny\r \r"), '\r'},
        // On a terminal a column narrower than the line the answer has
        // wrapped: a carriage return could not reach the prompt's row.
        AnswerCase{"WipeNeverTriedOnAWrappedLine", "yes, gladly\r", Typing::OnAnotherTerminalWiped,
                   Asked("yes, gladly\n"), Asked("yes, gladly\n"), 'y', true,
                   static_cast<int>(Asked("yes, gladly").size()) - 1},
        AnswerCase{"LettersOutsideAsciiInUtf8", "\xc3\xa9\r", Typing::FromAFile,
                   Asked("\xc3\xa9\n"), "", 0x82},
        AnswerCase{"LettersOutsideAsciiAsLookAlikesWithoutUtf8", "\xe9\r", Typing::FromAFile,
                   Asked("e\n"), "", 0x82, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Ctrl-C --------------------------------------------------------------

TEST(Stream, BreakWritesCaretCAndALineEndWhereTheTextStands) {
  const struct {
    const char* name;
    Typing typing;
    int atKey;
    std::uint64_t atMs;
    std::string streamEnd;
    std::string promptEnd;
  } cases[] = {
      {"mid-answer, typed on the stream", Typing::OnTheStream, 3, ~0ull, Asked("ab^C\n"), ""},
      {"mid-answer, on another terminal", Typing::OnAnotherTerminal, 3, ~0ull, Asked("ab^C\n"),
       Asked("ab^C\n")},
      {"mid-answer, on another terminal that wipes", Typing::OnAnotherTerminalWiped, 3, ~0ull,
       Asked("ab^C\n"), Asked("ab\r") + std::string(Asked("ab").size(), ' ') + "\r"},
      // " the~" sounds from 1825 ms; " snow, " is the next text.
      {"mid-song", Typing::FromAFile, -1, 1900, "Dashing through the ^C\n", ""},
  };
  for (const auto& c : cases) {
    LyricStreamSetup setup;
    setup.streamIsInputTerminal = c.typing == Typing::OnTheStream;
    if (c.typing == Typing::OnAnotherTerminal || c.typing == Typing::OnAnotherTerminalWiped) {
      setup.promptTerminal = kPromptTerminal;
      setup.wipePromptLine = c.typing == Typing::OnAnotherTerminalWiped;
    }
    StreamedConsole console("abc\r", setup);
    console.BreakAtKey(c.atKey);
    console.BreakAtMs(c.atMs);
    EXPECT_THROW(RunProgram(console), BreakRequested) << c.name;
    EXPECT_TRUE(console.stream().Text().ends_with(c.streamEnd)) << c.name << "\n" << console.stream().Text();
    EXPECT_TRUE(console.prompt().Text().ends_with(c.promptEnd)) << c.name << "\n" << console.prompt().Text();
    EXPECT_EQ(console.stream().Text().find(testing::GoldenWords().credit), std::string::npos) << c.name;
  }
}

// ---- the board's rows ----------------------------------------------------

// Passes the show's calls on to a lyric stream alone.
class ToStream : public Console {
 public:
  explicit ToStream(LyricStream& lyrics) : lyrics_(lyrics) {}
  void ClearScreen() override { lyrics_.ClearScreen(); }
  void MoveCursor(std::uint8_t c, std::uint8_t r) override { lyrics_.MoveCursor(c, r); }
  void SetForeground(std::uint8_t c) override { lyrics_.SetForeground(c); }
  void SetBackground(std::uint8_t c) override { lyrics_.SetBackground(c); }
  void WriteText(std::string_view text, std::uint16_t width) override { lyrics_.WriteText(text, width); }
  void NewLine() override { lyrics_.NewLine(); }
  // Each call starts a script of its own, so every reading gives the answer n.
  std::uint8_t ReadAnswerChar() override {
    const std::string typed = "n\r";
    std::size_t at = 0;
    ScriptedKeys keys(typed, at, true);
    return lyrics_.ReadAnswer(keys);
  }
  void ToneOn(std::uint16_t) override {}
  void ToneOff() override {}
  // No time passes here, but the flush stays, so text that the stream holds back still comes out
  // at a pause.
  void Pause(std::uint16_t) override { lyrics_.Flush(); }
  void ReleaseTones() override {}

 private:
  LyricStream& lyrics_;
};

// A verse board (columns 20 to 74) with its words printed in dark gray, as
// the scene leaves it, its first letter already sung; then one syllable.
TEST(Stream, LineEndsFollowTheBoardsRowsWrapIncluded) {
  // The ^ breaks the line and the ~ ends the syllable; neither is written out. From column 73, x
  // and y fill columns 73 and 74, so z comes after a line end. From column 74, a fills the row and
  // the wrap gives one line end, then ^ gives a second.
  const struct {
    const char* name;
    std::int16_t column;
    std::string text;
    std::string stream;
  } cases[] = {
      {"within a row", 30, "ing~", "ing"},
      {"line break", 30, " sleigh,^~", " sleigh,\n"},
      {"line break alone", 30, "^~", "\n"},
      {"end mark alone", 30, "~", ""},
      {"two line breaks: an empty row between", 30, " sleigh!^^~", " sleigh!\n\n"},
      {"wrap inside a syllable", 73, "xyz~", "xy\nz"},
      {"line break right after a wrap", 74, "a^~", "a\n\n"},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    LyricStream lyrics(sink, {});
    ToStream console(lyrics);
    console.ReadAnswerChar();
    console.ClearScreen();
    // Measured after the answer and the clear, so whatever those wrote is left out of the
    // comparison.
    const std::size_t pictureFrom = sink.Text().size();
    console.SetForeground(8);
    for (std::uint8_t row = 5; row <= 8; ++row) {
      console.MoveCursor(20, row);
      // 55 letters from column 20 fill columns 20 to 74. In dark gray they must not reach the
      // stream.
      console.WriteText(std::string(55, 'w'), 0);
    }
    console.SetForeground(15);
    console.MoveCursor(2, 2);
    console.WriteText("*", 0);  // white, but not over the board's words: the picture's
    console.MoveCursor(20, 5);
    // The same letter again, now in white over a word of the board, counts as sung. It is the one
    // character the stream may have received since the clear.
    console.WriteText("w", 0);
    const std::size_t sungFrom = sink.Text().size();
    EXPECT_EQ(sink.Text().substr(pictureFrom), "w") << c.name;

    ShowState show;
    // The next letter's column and row, then the board's left column and width, which must agree
    // with the rows printed above.
    show.lyricCursor = {c.column, 5, 20, 55};
    show.soundAnswer = 'n';
    PlaySyllable(console, show, 294, 275, c.text);
    EXPECT_EQ(sink.Text().substr(sungFrom), c.stream) << c.name;
  }
}

// ---- which form the show takes -------------------------------------------

TEST(Presentation, ChosenFromTheStandardDescriptors) {
  // The cases fix where the prompt goes. It stays on the stream if that is a terminal or if no one
  // types. Otherwise it goes to stderr, or to the input terminal when stderr is redirected too.
  // Wiping is chosen only for a pipe with typed answers, where the stream's copy may land on the
  // same terminal.
  const struct {
    const char* name;
    StandardStreams streams;
    bool screen;
    PromptPlace prompt;
    bool streamIsInputTerminal;
    bool wipe;
  } cases[] = {
      {"a terminal that draws", {true, true, false, true, true}, true, PromptPlace::Stream, false, false},
      {"a dumb terminal typed on", {true, false, false, true, true}, false, PromptPlace::Stream, true, false},
      {"a dumb terminal, answers from a file", {true, false, false, false, true}, false, PromptPlace::Stream,
       false, false},
      {"> out.txt", {false, false, false, true, true}, false, PromptPlace::Stderr, false, false},
      {"| tee lyrics.txt", {false, false, true, true, true}, false, PromptPlace::Stderr, false, true},
      {"> out.txt 2> errors.txt", {false, false, false, true, false}, false, PromptPlace::InputTerminal,
       false, false},
      {"< answers.txt > out.txt", {false, false, false, false, true}, false, PromptPlace::Stream, false,
       false},
      {"< answers.txt | tee", {false, false, true, false, false}, false, PromptPlace::Stream, false, false},
  };
  for (const auto& c : cases) {
    const Presentation chosen = ChoosePresentation(c.streams);
    EXPECT_EQ(chosen.screen, c.screen) << c.name;
    EXPECT_EQ(chosen.prompt, c.prompt) << c.name;
    EXPECT_EQ(chosen.streamIsInputTerminal, c.streamIsInputTerminal) << c.name;
    EXPECT_EQ(chosen.wipePromptLine, c.wipe) << c.name;
  }
}

}  // namespace
}  // namespace frostwhim
