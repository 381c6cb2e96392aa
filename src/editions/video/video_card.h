// The sender's card at the start of a video: its three options' words, what the
// maker says when the words had to be cut, and how long the card stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/card.h"
#include "pc/console.h"

namespace frostwhim {

// The card stays this long before the title; the show's moments come that
// much later than without a card.
inline constexpr std::uint16_t kVideoCardMs = 5000;

struct CardOptions {
  std::string to, from, say;  // as given (UTF-8, any bytes)
};

// One line for each text the card could not show whole (cut to its room,
// or with characters it cannot show), in the card's own words as UTF-8.
std::vector<std::string> CardNotes(const CardOptions& options, const CardWords& words);

// The card held in the video: it is simply on screen for kVideoCardMs.
void HoldCardInVideo(Console& console);

}  // namespace frostwhim
