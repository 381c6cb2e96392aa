// The sender's card: one screen before the title, "For NAME" above, a short
// message in the middle, "from NAME" below, for the editions that are sent
// on (the page, the video). Its words come from whoever made the link or
// the file, so they are taken as untrusted text: mapped to code page 437,
// stripped of control characters, cut to the card's room at a word. What
// reaches the screen is cells, nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/console.h"
#include "pc/cp437.h"

namespace frostwhim {

inline constexpr std::size_t kCardNameCharacters = 30;
inline constexpr std::size_t kCardLineCharacters = 60;
inline constexpr std::size_t kCardLines = 3;
// What is read of each of the sender's texts: far more than the card holds,
// so that a text is cut at a word of its own, and little enough that a huge
// one costs nothing.
inline constexpr std::size_t kCardMostBytesRead = 4096;

// The card's words as the screen shows them, code page 437 bytes.
struct CardWords {
  std::string to;
  std::string from;
  // The message's lines, the first ones used; the rest empty.
  std::array<std::string, kCardLines> say;

  // No card at all: none of the three was given (or nothing of them could
  // be shown).
  bool Empty() const { return to.empty() && from.empty() && say[0].empty(); }
  friend bool operator==(const CardWords&, const CardWords&) = default;
};

// The sender's three texts (UTF-8, any bytes at all) as the card shows
// them. A name is one line; in the message a line end (CR, LF, CR LF)
// starts a new line and long lines wrap at a word.
CardWords MakeCardWords(std::string_view toUtf8, std::string_view fromUtf8, std::string_view sayUtf8);

// One untrusted UTF-8 text as code page 437 cells, before it is cut to the
// card's room: letters the code page has stay, others become a look-alike
// or "?", control and formatting characters go, every run of blanks is one
// blank, and a line end is kept as '\n' (no character shown gives that
// byte) when `keepLineEnds`, else made a blank. Reads at most
// kCardMostBytesRead.
std::string CardTextFrom(std::string_view utf8, bool keepLineEnds);

// How the card's screen is laid out: each row one text of the table, in
// its colour and place. A row with words of the sender's is drawn only when
// there are such words, its lead ("For ", "from ") with them.
enum class CardWordsOf : std::uint8_t { None, To, SayLine1, SayLine2, SayLine3, From };
enum class CardPlace : std::uint8_t {
  At,       // the text starts at the column
  Centred,  // the text is centred in kCardLineCharacters from the column
  EndsAt,   // the text ends at the column
};
struct CardRow {
  std::uint8_t column;
  std::uint8_t row;
  CardPlace place;
  std::uint8_t leadColour;
  Cp437Text lead;
  CardWordsOf words;
  std::uint8_t wordsColour;
};

// Draws the card on a cleared screen with black in force; the cursor ends
// after the last words shown.
void DrawCard(Console& console, const CardWords& words);

// The card (when there is one) held as `hold` holds it (until a key or a
// tap, or a stretch of the video), then the show as RunShow runs it: the
// exit code. A Ctrl-C on the card ends the run as it would the show.
int RunShowAfterCard(Console& console, const CardWords& words, const std::function<void(Console&)>& hold);

}  // namespace frostwhim
