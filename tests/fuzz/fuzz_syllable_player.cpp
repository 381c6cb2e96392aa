// PlaySyllable over any text and any lyric cursor: at most ten characters
// examined, one wait, tones only for "y" or "Y", and the board's edges and
// the screen never crossed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "support/recording_console.h"
#include "board/show_state.h"
#include "board/syllable_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace frostwhim;
  // The first eight bytes become the cursor's four fields and the ninth the answer. With exactly
  // nine bytes the text is empty, and even then one move and one pause are demanded below.
  if (size < 9) return 0;
  std::int16_t fields[4];
  // Copied rather than cast, as the input need not be aligned for 16-bit reads; the fields can
  // hold negative and far-off values.
  std::memcpy(fields, data, sizeof fields);
  ShowState show;
  show.lyricCursor = {fields[0], fields[1], fields[2], fields[3]};
  show.soundAnswer = data[8];
  const std::string_view text(reinterpret_cast<const char*>(data) + 9, std::min<std::size_t>(size - 9, 255));

  RecordingConsole console;
  PlaySyllable(console, show, 294, 7, text);

  int moves = 0, writes = 0, pauses = 0, tones = 0;
  for (const ConsoleCall& call : console.calls()) {
    switch (call.kind) {
      case ConsoleCall::Kind::MoveCursor: ++moves; break;
      case ConsoleCall::Kind::WriteText: ++writes; if (call.text.size() != 1) std::abort(); break;
      case ConsoleCall::Kind::Pause: ++pauses; if (call.first != 7) std::abort(); break;
      case ConsoleCall::Kind::ToneOn: case ConsoleCall::Kind::ToneOff: ++tones; break;
      default: std::abort();
    }
  }
  // A move without a write is allowed, but there can't be more writes than moves.
  if (moves < 1 || moves > 10 || writes > 10 || writes > moves || pauses != 1) std::abort();
  if (tones != (TonesWanted(show) ? 2 : 0)) std::abort();
  // Only these two fields must come back unchanged; the other two may move with the text.
  if (show.lyricCursor.leftColumn != fields[2] || show.lyricCursor.lineWidth != fields[3]) std::abort();
  if (console.screen().CursorColumn() < 1 || console.screen().CursorRow() < 1) std::abort();
  return 0;
}
