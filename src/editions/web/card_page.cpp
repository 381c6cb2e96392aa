#include "web/card_page.h"

#include <emscripten.h>

#include <string>

#include "web/web_console.h"

// The page's card part (card.js), through page.js: the sender's three
// texts as UTF-8 into the program's memory (at most `capacity` bytes, whole
// characters), one at a time (0 to, 1 from, 2 say); the bytes written.
EM_JS(int, PageCardText, (int which, char* into, int capacity), {
  return frostwhimPage.cardText(which, HEAPU8, into, capacity);
});
EM_JS(int, PageIsCardMaker, (), { return frostwhimPage.makesCards() ? 1 : 0; });
EM_ASYNC_JS(void, PageHoldCard, (), { await frostwhimPage.holdCard(); });
EM_ASYNC_JS(void, PageCardChanged, (), { await frostwhimPage.cardChanged(); });

namespace frostwhim {
namespace {

constexpr int kTo = 0;
constexpr int kFrom = 1;
constexpr int kSay = 2;

char gText[kCardMostBytesRead];

std::string TextFromPage(int which) {
  const int written = PageCardText(which, gText, static_cast<int>(sizeof gText));
  return std::string(gText, written > 0 ? static_cast<std::size_t>(written) : 0);
}

}  // namespace

CardWords CardFromPage() { return MakeCardWords(TextFromPage(kTo), TextFromPage(kFrom), TextFromPage(kSay)); }

void HoldCardOnPage(Console& console) {
  console.Pause(0);  // the card is handed to the page and painted
  PageHoldCard();
}

bool PageMakesCards() { return PageIsCardMaker() != 0; }

void DrawCardsAsTyped() {
  constexpr std::uint8_t kBlack = 0;
  constexpr std::uint8_t kLightGray = 7;
  for (;;) {
    WebConsole console;
    try {
      for (;;) {
        const CardWords words = CardFromPage();
        console.SetBackground(kBlack);
        console.SetForeground(kLightGray);
        console.ClearScreen();
        DrawCard(console, words);
        console.Pause(0);
        PageCardChanged();
      }
    } catch (const BreakRequested&) {
      // A Ctrl-C (or Stop) on the maker's page has no show to end: the
      // card is drawn again.
    }
  }
}

}  // namespace frostwhim
