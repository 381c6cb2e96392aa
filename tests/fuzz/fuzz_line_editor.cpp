// Any bytes typed at the prompt: what reaches the screen is only the
// characters the line editor accepts (and the blanks that erase them); in the
// plain text stream, nothing but text, line ends and the steps back that
// erase typed characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminal/lyric_stream.h"
#include "support/recording_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace frostwhim;
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  const std::string typed(reinterpret_cast<const char*>(data) + 1, size - 1);
  RecordingConsole console(typed, utf8);
  console.MoveCursor(1, 9);
  console.WriteText("Do you want sounds? ");
  const std::size_t before = console.calls().size();
  const std::uint8_t answer = console.ReadAnswerChar();
  if (answer != '\r' && (answer < 0x20 || answer == 0x7F)) std::abort();
  for (std::size_t i = before; i < console.calls().size(); ++i) {
    const ConsoleCall& call = console.calls()[i];
    if (call.kind != ConsoleCall::Kind::WriteText) continue;
    if (call.text.size() != 1) std::abort();
    const auto glyph = static_cast<unsigned char>(call.text[0]);
    if (glyph < 0x20 || glyph == 0x7F) std::abort();
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::uint8_t glyph = console.screen().At(column, row).glyph;
      if (glyph < 0x20 || glyph == 0x7F) std::abort();
    }
  }
  for (const bool typedOnTheStream : {false, true}) {
    struct : TextSink {
      std::string text;
      void Write(std::string_view bytes) override { text += bytes; }
    } stream;
    LyricStreamSetup setup;
    setup.utf8 = utf8;
    setup.streamIsInputTerminal = typedOnTheStream;
    LyricStream lyrics(stream, setup);
    lyrics.WriteText("Do you want sounds? ");
    std::size_t at = 0;
    ScriptedKeys keys(typed, at, utf8);
    if (lyrics.ReadAnswer(keys) != answer) std::abort();
    for (const char byte : stream.text) {
      const auto c = static_cast<unsigned char>(byte);
      if (c == '\n' || (typedOnTheStream && c == '\b')) continue;
      if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) std::abort();
    }
  }
  return 0;
}
