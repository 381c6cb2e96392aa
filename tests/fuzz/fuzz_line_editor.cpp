// Any bytes typed at the prompt: what reaches the screen is only the
// characters the line editor accepts (and the blanks that erase them).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/recording_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace frostwhim;
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  RecordingConsole console(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), utf8);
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
  return 0;
}
