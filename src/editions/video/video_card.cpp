#include "video/video_card.h"

#include <string_view>

#include "pc/cp437.h"
#include "pc/utf8.h"

namespace frostwhim {
namespace {

std::string Utf8Of(std::string_view cp437) {
  std::string out;
  for (char byte : cp437) AppendUtf8(out, kCp437ToUnicode[static_cast<unsigned char>(byte)]);
  return out;
}

// The words shown, as one run of words (the lines joined by blanks).
std::string Joined(const std::array<std::string, kCardLines>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  return joined;
}

}  // namespace

std::vector<std::string> CardNotes(const CardOptions& options, const CardWords& words) {
  std::vector<std::string> notes;
  const auto note = [&](const char* option, const std::string& given, const std::string& shown, bool cut) {
    if (cut) {
      notes.push_back(std::string(option) + " does not fit on the card; it shows \"" + Utf8Of(shown) + "\"");
    } else if (shown.find('?') != std::string::npos && given.find('?') == std::string::npos) {
      notes.push_back(std::string(option) + " has characters the PC's screen lacks; the card shows \"" +
                      Utf8Of(shown) + "\"");
    }
  };
  const std::string to = CardTextFrom(options.to, false);
  const std::string from = CardTextFrom(options.from, false);
  std::string say = CardTextFrom(options.say, false);
  note("--to", options.to, words.to, to.size() > words.to.size());
  note("--from", options.from, words.from, from.size() > words.from.size());
  const std::string shownSay = Joined(words.say);
  note("--say", options.say, shownSay, say.size() > shownSay.size());
  return notes;
}

void HoldCardInVideo(Console& console) { console.Pause(kVideoCardMs); }

}  // namespace frostwhim
