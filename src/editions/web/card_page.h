// The sender's card in the page: its words from the link's fragment (or
// carried in the page in one file), held until the receiver presses a key
// or taps; and the card maker's page, whose screen shows the card as the
// sender types it.
#pragma once

#include "base/card.h"
#include "pc/console.h"

namespace frostwhim {

// The card's words as the page has them now.
CardWords CardFromPage();
// The card stays until the receiver presses a key or taps.
void HoldCardOnPage(Console& console);
// Whether this page is the card maker's: its screen shows the sender's
// card, never the show.
bool PageMakesCards();
// The maker's screen from now on: the card of the form's words, drawn anew
// whenever they change.
[[noreturn]] void DrawCardsAsTyped();

}  // namespace frostwhim
