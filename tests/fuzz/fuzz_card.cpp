// Any bytes as the sender's three texts: the card's words stay within its
// room and hold no byte the screen cannot show as a glyph of its own, and
// the card draws inside the screen.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/card.h"
#include "support/recording_console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace frostwhim;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Split at the first two bytes 0xFF, which UTF-8 never has.
  const std::size_t first = bytes.find('\xFF');
  const std::size_t second = first == std::string_view::npos ? first : bytes.find('\xFF', first + 1);
  const std::string_view to = bytes.substr(0, first);
  const std::string_view from = first == std::string_view::npos ? std::string_view() : bytes.substr(first + 1, second - first - 1);
  const std::string_view say = second == std::string_view::npos ? std::string_view() : bytes.substr(second + 1);
  const CardWords words = MakeCardWords(to, from, say);
  const auto shown = [](const std::string& text, std::size_t most) {
    if (text.size() > most) std::abort();
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
    for (char byte : text) {
      if (byte == '\0' || byte == '\n') std::abort();
    }
  };
  shown(words.to, kCardNameCharacters);
  shown(words.from, kCardNameCharacters);
  for (const std::string& line : words.say) {
    if (line.size() > kCardLineCharacters) std::abort();
    for (char byte : line) {
      if (byte == '\0' || byte == '\n') std::abort();
    }
  }
  if (words.Empty() != (words.to.empty() && words.from.empty() && words.say[0].empty())) std::abort();
  RecordingConsole console;
  DrawCard(console, words);
  if (console.screen().CursorRow() < 1 || console.screen().CursorRow() > kScreenRows) std::abort();
  return 0;
}
