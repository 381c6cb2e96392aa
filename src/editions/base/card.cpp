#include "base/card.h"

#include <algorithm>

#include "base/run_show.h"
#include "scenes/scene.h"

namespace frostwhim {
namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kGreen = 2;
constexpr std::uint8_t kRed = 4;
constexpr std::uint8_t kLightGray = 7;
constexpr std::uint8_t kWhite = 15;

// The card: a green frame as wide as the message and its margins, the lead
// words in light gray and the sender's in white, a red bell string above
// the frame's left and one below its right. Rows 7 to 18 of the frame are
// its sides; the words are written over them in table order, so the
// cursor ends after the last words shown.
constexpr Cp437Text kCardTop = "┌────────────────────────────────────────────────────────────────┐";
constexpr Cp437Text kCardSide = "│                                                                │";
constexpr Cp437Text kCardBottom = "└────────────────────────────────────────────────────────────────┘";
constexpr std::uint8_t kFrameColumn = 8;
constexpr std::uint8_t kWordsColumn = 11;  // the message's 60 columns: 11 to 70

constexpr CardRow Frame(std::uint8_t row, const Cp437Text& text) {
  return {kFrameColumn, row, CardPlace::At, kGreen, text, CardWordsOf::None, 0};
}
constexpr CardRow Bell(std::uint8_t column, std::uint8_t row, const Cp437Text& text) {
  return {column, row, CardPlace::At, kRed, text, CardWordsOf::None, 0};
}

constexpr CardRow kCard[] = {
    Frame(6, kCardTop),
    Frame(7, kCardSide), Frame(8, kCardSide), Frame(9, kCardSide), Frame(10, kCardSide),
    Frame(11, kCardSide), Frame(12, kCardSide), Frame(13, kCardSide), Frame(14, kCardSide),
    Frame(15, kCardSide), Frame(16, kCardSide), Frame(17, kCardSide), Frame(18, kCardSide),
    Frame(19, kCardBottom),
    Bell(1, 2, kBellStars), Bell(1, 3, kBellBar), Bell(1, 4, kBellStars),
    Bell(46, 21, kBellStars), Bell(46, 22, kBellBar), Bell(46, 23, kBellStars),
    {kWordsColumn, 8, CardPlace::At, kLightGray, "For ", CardWordsOf::To, kWhite},
    {kWordsColumn, 11, CardPlace::Centred, kWhite, "", CardWordsOf::SayLine1, kWhite},
    {kWordsColumn, 12, CardPlace::Centred, kWhite, "", CardWordsOf::SayLine2, kWhite},
    {kWordsColumn, 13, CardPlace::Centred, kWhite, "", CardWordsOf::SayLine3, kWhite},
    {70, 16, CardPlace::EndsAt, kLightGray, "from ", CardWordsOf::From, kWhite},
};

// Letters and signs code page 437 lacks, each with the one it has that
// looks most like it (the letter without its accent, the straight quote).
struct LookAlike {
  char32_t codePoint;
  char byte;
};
constexpr LookAlike kLookAlikes[] = {
    {0x00A6, '|'}, {0x00A8, '"'}, {0x00A9, 'c'}, {0x00AE, 'r'}, {0x00B4, '\''}, {0x00B8, ','},
    {0x00C0, 'A'}, {0x00C1, 'A'}, {0x00C2, 'A'}, {0x00C3, 'A'}, {0x00C8, 'E'}, {0x00CA, 'E'}, {0x00CB, 'E'},
    {0x00CC, 'I'}, {0x00CD, 'I'}, {0x00CE, 'I'}, {0x00CF, 'I'}, {0x00D0, 'D'}, {0x00D2, 'O'}, {0x00D3, 'O'},
    {0x00D4, 'O'}, {0x00D5, 'O'}, {0x00D7, 'x'}, {0x00D8, 'O'}, {0x00D9, 'U'}, {0x00DA, 'U'}, {0x00DB, 'U'},
    {0x00DD, 'Y'}, {0x00DE, 'T'}, {0x00E3, 'a'}, {0x00F0, 'd'}, {0x00F5, 'o'}, {0x00F8, 'o'}, {0x00FD, 'y'},
    {0x00FE, 't'}, {0x0100, 'A'}, {0x0101, 'a'}, {0x0102, 'A'}, {0x0103, 'a'}, {0x0104, 'A'}, {0x0105, 'a'},
    {0x0106, 'C'}, {0x0107, 'c'}, {0x0108, 'C'}, {0x0109, 'c'}, {0x010A, 'C'}, {0x010B, 'c'}, {0x010C, 'C'},
    {0x010D, 'c'}, {0x010E, 'D'}, {0x010F, 'd'}, {0x0110, 'D'}, {0x0111, 'd'}, {0x0112, 'E'}, {0x0113, 'e'},
    {0x0114, 'E'}, {0x0115, 'e'}, {0x0116, 'E'}, {0x0117, 'e'}, {0x0118, 'E'}, {0x0119, 'e'}, {0x011A, 'E'},
    {0x011B, 'e'}, {0x011C, 'G'}, {0x011D, 'g'}, {0x011E, 'G'}, {0x011F, 'g'}, {0x0120, 'G'}, {0x0121, 'g'},
    {0x0122, 'G'}, {0x0123, 'g'}, {0x0124, 'H'}, {0x0125, 'h'}, {0x0126, 'H'}, {0x0127, 'h'}, {0x0128, 'I'},
    {0x0129, 'i'}, {0x012A, 'I'}, {0x012B, 'i'}, {0x012C, 'I'}, {0x012D, 'i'}, {0x012E, 'I'}, {0x012F, 'i'},
    {0x0130, 'I'}, {0x0131, 'i'}, {0x0134, 'J'}, {0x0135, 'j'}, {0x0136, 'K'}, {0x0137, 'k'}, {0x0138, 'k'},
    {0x0139, 'L'}, {0x013A, 'l'}, {0x013B, 'L'}, {0x013C, 'l'}, {0x013D, 'L'}, {0x013E, 'l'}, {0x013F, 'L'},
    {0x0140, 'l'}, {0x0141, 'L'}, {0x0142, 'l'}, {0x0143, 'N'}, {0x0144, 'n'}, {0x0145, 'N'}, {0x0146, 'n'},
    {0x0147, 'N'}, {0x0148, 'n'}, {0x0149, 'n'}, {0x014C, 'O'}, {0x014D, 'o'}, {0x014E, 'O'}, {0x014F, 'o'},
    {0x0150, 'O'}, {0x0151, 'o'}, {0x0152, 'O'}, {0x0153, 'o'}, {0x0154, 'R'}, {0x0155, 'r'}, {0x0156, 'R'},
    {0x0157, 'r'}, {0x0158, 'R'}, {0x0159, 'r'}, {0x015A, 'S'}, {0x015B, 's'}, {0x015C, 'S'}, {0x015D, 's'},
    {0x015E, 'S'}, {0x015F, 's'}, {0x0160, 'S'}, {0x0161, 's'}, {0x0162, 'T'}, {0x0163, 't'}, {0x0164, 'T'},
    {0x0165, 't'}, {0x0166, 'T'}, {0x0167, 't'}, {0x0168, 'U'}, {0x0169, 'u'}, {0x016A, 'U'}, {0x016B, 'u'},
    {0x016C, 'U'}, {0x016D, 'u'}, {0x016E, 'U'}, {0x016F, 'u'}, {0x0170, 'U'}, {0x0171, 'u'}, {0x0172, 'U'},
    {0x0173, 'u'}, {0x0174, 'W'}, {0x0175, 'w'}, {0x0176, 'Y'}, {0x0177, 'y'}, {0x0178, 'Y'}, {0x0179, 'Z'},
    {0x017A, 'z'}, {0x017B, 'Z'}, {0x017C, 'z'}, {0x017D, 'Z'}, {0x017E, 'z'}, {0x017F, 's'}, {0x0180, 'b'},
    {0x0197, 'I'}, {0x01A0, 'O'}, {0x01A1, 'o'}, {0x01AF, 'U'}, {0x01B0, 'u'}, {0x01B5, 'Z'}, {0x01B6, 'z'},
    {0x01CD, 'A'}, {0x01CE, 'a'}, {0x01CF, 'I'}, {0x01D0, 'i'}, {0x01D1, 'O'}, {0x01D2, 'o'}, {0x01D3, 'U'},
    {0x01D4, 'u'}, {0x01D5, 'U'}, {0x01D6, 'u'}, {0x01D7, 'U'}, {0x01D8, 'u'}, {0x01D9, 'U'}, {0x01DA, 'u'},
    {0x01DB, 'U'}, {0x01DC, 'u'}, {0x01DE, 'A'}, {0x01DF, 'a'}, {0x01E0, 'A'}, {0x01E1, 'a'}, {0x01E4, 'G'},
    {0x01E5, 'g'}, {0x01E6, 'G'}, {0x01E7, 'g'}, {0x01E8, 'K'}, {0x01E9, 'k'}, {0x01EA, 'O'}, {0x01EB, 'o'},
    {0x01EC, 'O'}, {0x01ED, 'o'}, {0x01F0, 'j'}, {0x01F4, 'G'}, {0x01F5, 'g'}, {0x01F8, 'N'}, {0x01F9, 'n'},
    {0x01FA, 'A'}, {0x01FB, 'a'}, {0x0200, 'A'}, {0x0201, 'a'}, {0x0202, 'A'}, {0x0203, 'a'}, {0x0204, 'E'},
    {0x0205, 'e'}, {0x0206, 'E'}, {0x0207, 'e'}, {0x0208, 'I'}, {0x0209, 'i'}, {0x020A, 'I'}, {0x020B, 'i'},
    {0x020C, 'O'}, {0x020D, 'o'}, {0x020E, 'O'}, {0x020F, 'o'}, {0x0210, 'R'}, {0x0211, 'r'}, {0x0212, 'R'},
    {0x0213, 'r'}, {0x0214, 'U'}, {0x0215, 'u'}, {0x0216, 'U'}, {0x0217, 'u'}, {0x0218, 'S'}, {0x0219, 's'},
    {0x021A, 'T'}, {0x021B, 't'}, {0x021E, 'H'}, {0x021F, 'h'}, {0x0226, 'A'}, {0x0227, 'a'}, {0x0228, 'E'},
    {0x0229, 'e'}, {0x022A, 'O'}, {0x022B, 'o'}, {0x022C, 'O'}, {0x022D, 'o'}, {0x022E, 'O'}, {0x022F, 'o'},
    {0x0230, 'O'}, {0x0231, 'o'}, {0x0232, 'Y'}, {0x0233, 'y'}, {0x0234, 'l'}, {0x023A, 'A'}, {0x023B, 'C'},
    {0x023C, 'c'}, {0x023D, 'L'}, {0x023E, 'T'}, {0x0243, 'B'}, {0x0244, 'U'}, {0x0246, 'E'}, {0x0247, 'e'},
    {0x0248, 'J'}, {0x0249, 'j'}, {0x024C, 'R'}, {0x024D, 'r'}, {0x024E, 'Y'}, {0x024F, 'y'}, {0x02BC, '\''},
    {0x02C8, '\''}, {0x02D7, '-'}, {0x1E00, 'A'}, {0x1E01, 'a'}, {0x1E02, 'B'}, {0x1E03, 'b'}, {0x1E04, 'B'},
    {0x1E05, 'b'}, {0x1E06, 'B'}, {0x1E07, 'b'}, {0x1E08, 'C'}, {0x1E09, 'c'}, {0x1E0A, 'D'}, {0x1E0B, 'd'},
    {0x1E0C, 'D'}, {0x1E0D, 'd'}, {0x1E0E, 'D'}, {0x1E0F, 'd'}, {0x1E10, 'D'}, {0x1E11, 'd'}, {0x1E12, 'D'},
    {0x1E13, 'd'}, {0x1E14, 'E'}, {0x1E15, 'e'}, {0x1E16, 'E'}, {0x1E17, 'e'}, {0x1E18, 'E'}, {0x1E19, 'e'},
    {0x1E1A, 'E'}, {0x1E1B, 'e'}, {0x1E1C, 'E'}, {0x1E1D, 'e'}, {0x1E1E, 'F'}, {0x1E1F, 'f'}, {0x1E20, 'G'},
    {0x1E21, 'g'}, {0x1E22, 'H'}, {0x1E23, 'h'}, {0x1E24, 'H'}, {0x1E25, 'h'}, {0x1E26, 'H'}, {0x1E27, 'h'},
    {0x1E28, 'H'}, {0x1E29, 'h'}, {0x1E2A, 'H'}, {0x1E2B, 'h'}, {0x1E2C, 'I'}, {0x1E2D, 'i'}, {0x1E2E, 'I'},
    {0x1E2F, 'i'}, {0x1E30, 'K'}, {0x1E31, 'k'}, {0x1E32, 'K'}, {0x1E33, 'k'}, {0x1E34, 'K'}, {0x1E35, 'k'},
    {0x1E36, 'L'}, {0x1E37, 'l'}, {0x1E38, 'L'}, {0x1E39, 'l'}, {0x1E3A, 'L'}, {0x1E3B, 'l'}, {0x1E3C, 'L'},
    {0x1E3D, 'l'}, {0x1E3E, 'M'}, {0x1E3F, 'm'}, {0x1E40, 'M'}, {0x1E41, 'm'}, {0x1E42, 'M'}, {0x1E43, 'm'},
    {0x1E44, 'N'}, {0x1E45, 'n'}, {0x1E46, 'N'}, {0x1E47, 'n'}, {0x1E48, 'N'}, {0x1E49, 'n'}, {0x1E4A, 'N'},
    {0x1E4B, 'n'}, {0x1E4C, 'O'}, {0x1E4D, 'o'}, {0x1E4E, 'O'}, {0x1E4F, 'o'}, {0x1E50, 'O'}, {0x1E51, 'o'},
    {0x1E52, 'O'}, {0x1E53, 'o'}, {0x1E54, 'P'}, {0x1E55, 'p'}, {0x1E56, 'P'}, {0x1E57, 'p'}, {0x1E58, 'R'},
    {0x1E59, 'r'}, {0x1E5A, 'R'}, {0x1E5B, 'r'}, {0x1E5C, 'R'}, {0x1E5D, 'r'}, {0x1E5E, 'R'}, {0x1E5F, 'r'},
    {0x1E60, 'S'}, {0x1E61, 's'}, {0x1E62, 'S'}, {0x1E63, 's'}, {0x1E64, 'S'}, {0x1E65, 's'}, {0x1E66, 'S'},
    {0x1E67, 's'}, {0x1E68, 'S'}, {0x1E69, 's'}, {0x1E6A, 'T'}, {0x1E6B, 't'}, {0x1E6C, 'T'}, {0x1E6D, 't'},
    {0x1E6E, 'T'}, {0x1E6F, 't'}, {0x1E70, 'T'}, {0x1E71, 't'}, {0x1E72, 'U'}, {0x1E73, 'u'}, {0x1E74, 'U'},
    {0x1E75, 'u'}, {0x1E76, 'U'}, {0x1E77, 'u'}, {0x1E78, 'U'}, {0x1E79, 'u'}, {0x1E7A, 'U'}, {0x1E7B, 'u'},
    {0x1E7C, 'V'}, {0x1E7D, 'v'}, {0x1E7E, 'V'}, {0x1E7F, 'v'}, {0x1E80, 'W'}, {0x1E81, 'w'}, {0x1E82, 'W'},
    {0x1E83, 'w'}, {0x1E84, 'W'}, {0x1E85, 'w'}, {0x1E86, 'W'}, {0x1E87, 'w'}, {0x1E88, 'W'}, {0x1E89, 'w'},
    {0x1E8A, 'X'}, {0x1E8B, 'x'}, {0x1E8C, 'X'}, {0x1E8D, 'x'}, {0x1E8E, 'Y'}, {0x1E8F, 'y'}, {0x1E90, 'Z'},
    {0x1E91, 'z'}, {0x1E92, 'Z'}, {0x1E93, 'z'}, {0x1E94, 'Z'}, {0x1E95, 'z'}, {0x1E96, 'h'}, {0x1E97, 't'},
    {0x1E98, 'w'}, {0x1E99, 'y'}, {0x1EA0, 'A'}, {0x1EA1, 'a'}, {0x1EA2, 'A'}, {0x1EA3, 'a'}, {0x1EA4, 'A'},
    {0x1EA5, 'a'}, {0x1EA6, 'A'}, {0x1EA7, 'a'}, {0x1EA8, 'A'}, {0x1EA9, 'a'}, {0x1EAA, 'A'}, {0x1EAB, 'a'},
    {0x1EAC, 'A'}, {0x1EAD, 'a'}, {0x1EAE, 'A'}, {0x1EAF, 'a'}, {0x1EB0, 'A'}, {0x1EB1, 'a'}, {0x1EB2, 'A'},
    {0x1EB3, 'a'}, {0x1EB4, 'A'}, {0x1EB5, 'a'}, {0x1EB6, 'A'}, {0x1EB7, 'a'}, {0x1EB8, 'E'}, {0x1EB9, 'e'},
    {0x1EBA, 'E'}, {0x1EBB, 'e'}, {0x1EBC, 'E'}, {0x1EBD, 'e'}, {0x1EBE, 'E'}, {0x1EBF, 'e'}, {0x1EC0, 'E'},
    {0x1EC1, 'e'}, {0x1EC2, 'E'}, {0x1EC3, 'e'}, {0x1EC4, 'E'}, {0x1EC5, 'e'}, {0x1EC6, 'E'}, {0x1EC7, 'e'},
    {0x1EC8, 'I'}, {0x1EC9, 'i'}, {0x1ECA, 'I'}, {0x1ECB, 'i'}, {0x1ECC, 'O'}, {0x1ECD, 'o'}, {0x1ECE, 'O'},
    {0x1ECF, 'o'}, {0x1ED0, 'O'}, {0x1ED1, 'o'}, {0x1ED2, 'O'}, {0x1ED3, 'o'}, {0x1ED4, 'O'}, {0x1ED5, 'o'},
    {0x1ED6, 'O'}, {0x1ED7, 'o'}, {0x1ED8, 'O'}, {0x1ED9, 'o'}, {0x1EDA, 'O'}, {0x1EDB, 'o'}, {0x1EDC, 'O'},
    {0x1EDD, 'o'}, {0x1EDE, 'O'}, {0x1EDF, 'o'}, {0x1EE0, 'O'}, {0x1EE1, 'o'}, {0x1EE2, 'O'}, {0x1EE3, 'o'},
    {0x1EE4, 'U'}, {0x1EE5, 'u'}, {0x1EE6, 'U'}, {0x1EE7, 'u'}, {0x1EE8, 'U'}, {0x1EE9, 'u'}, {0x1EEA, 'U'},
    {0x1EEB, 'u'}, {0x1EEC, 'U'}, {0x1EED, 'u'}, {0x1EEE, 'U'}, {0x1EEF, 'u'}, {0x1EF0, 'U'}, {0x1EF1, 'u'},
    {0x1EF2, 'Y'}, {0x1EF3, 'y'}, {0x1EF4, 'Y'}, {0x1EF5, 'y'}, {0x1EF6, 'Y'}, {0x1EF7, 'y'}, {0x1EF8, 'Y'},
    {0x1EF9, 'y'}, {0x2010, '-'}, {0x2011, '-'}, {0x2012, '-'}, {0x2013, '-'}, {0x2014, '-'}, {0x2015, '-'},
    {0x2018, '\''}, {0x2019, '\''}, {0x201A, '\''}, {0x201B, '\''}, {0x201C, '"'}, {0x201D, '"'}, {0x201E, '"'},
    {0x201F, '"'}, {0x2026, '.'}, {0x2032, '\''}, {0x2033, '"'}, {0x2039, '<'}, {0x203A, '>'}, {0x2044, '/'},
    {0x20AC, 'E'}, {0x2122, 'T'}, {0x2212, '-'},
};
static_assert(std::is_sorted(std::begin(kLookAlikes), std::end(kLookAlikes),
                             [](const LookAlike& a, const LookAlike& b) { return a.codePoint < b.codePoint; }));

bool IsLineEnd(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool IsBlank(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Control and formatting characters: nothing to show, and some (the
// direction overrides, the joiners) would change how the rest is shown
// where Unicode is rendered. Combining marks go too; their letter stays.
bool IsDropped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x0300 && c <= 0x036F) || c == 0x061C ||
         c == 0x180E || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The byte a shown character becomes.
char ShownByte(char32_t c) {
  const int byte = Cp437FromUnicode(c);
  // The glyph of byte 10 would be taken for a line end.
  if (byte > 0 && byte != '\n') return static_cast<char>(byte);
  if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFEE0);  // full-width forms
  const auto* found = std::lower_bound(std::begin(kLookAlikes), std::end(kLookAlikes), c,
                                       [](const LookAlike& a, char32_t b) { return a.codePoint < b; });
  if (found != std::end(kLookAlikes) && found->codePoint == c) return found->byte;
  return '?';
}

void DropTrailingBlank(std::string& text) {
  if (!text.empty() && text.back() == ' ') text.pop_back();
}

// The longest start of `text` that ends at a word and fits in `most`; a
// single word longer than that is cut where the room ends.
std::string CutAtWord(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  if (text[most] == ' ') return std::string(text.substr(0, most));
  const std::size_t blank = text.substr(0, most).rfind(' ');
  std::string cut(text.substr(0, blank == std::string_view::npos || blank == 0 ? most : blank));
  DropTrailingBlank(cut);
  return cut;
}

// The message wrapped into the card's lines at its words; what does not
// fit is left out, so that the last line ends at a word.
std::array<std::string, kCardLines> WrapMessage(std::string_view text) {
  std::array<std::string, kCardLines> lines;
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < text.size() && line < kCardLines) {
    if (text[at] == '\n') {  // two in a row leave an empty line between
      ++line;
      ++at;
      continue;
    }
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = text.find_first_of(" \n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    std::string& current = lines[line];
    if (!current.empty() && current.size() + 1 + word.size() > kCardLineCharacters) {  // on the next line
      ++line;
      continue;
    }
    if (word.size() > kCardLineCharacters) word = word.substr(0, kCardLineCharacters);  // cut where the line ends
    if (!current.empty()) current += ' ';
    current += word;
    at += word.size();
  }
  return lines;
}

}  // namespace

std::string CardTextFrom(std::string_view utf8, bool keepLineEnds) {
  if (utf8.size() > kCardMostBytesRead) {
    std::size_t end = kCardMostBytesRead;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;  // not inside a character
    utf8 = utf8.substr(0, end);
  }
  std::string shown;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const long decoded = DecodeUtf8(utf8, at);
    if (decoded < 0) {
      shown += '?';
      continue;
    }
    auto c = static_cast<char32_t>(decoded);
    if (c == 0x0D && at < utf8.size() && utf8[at] == '\n') continue;  // CR LF is one line end
    if (IsLineEnd(c) && !keepLineEnds) c = ' ';
    if (IsLineEnd(c)) {
      DropTrailingBlank(shown);
      // Nothing before it, or two empty lines in a row, is no line of the message.
      const std::size_t n = shown.size();
      if (n > 0 && !(n >= 2 && shown[n - 1] == '\n' && shown[n - 2] == '\n')) shown += '\n';
    } else if (IsBlank(c)) {
      if (!shown.empty() && shown.back() != ' ' && shown.back() != '\n') shown += ' ';
    } else if (!IsDropped(c)) {
      shown += ShownByte(c);
    }
  }
  DropTrailingBlank(shown);
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

CardWords MakeCardWords(std::string_view toUtf8, std::string_view fromUtf8, std::string_view sayUtf8) {
  CardWords words;
  words.to = CutAtWord(CardTextFrom(toUtf8, false), kCardNameCharacters);
  words.from = CutAtWord(CardTextFrom(fromUtf8, false), kCardNameCharacters);
  words.say = WrapMessage(CardTextFrom(sayUtf8, true));
  return words;
}

void DrawCard(Console& console, const CardWords& words) {
  // The message stands in the middle of its three lines: one line on the
  // second, two on the second and third.
  std::size_t lines = kCardLines;
  while (lines > 0 && words.say[lines - 1].empty()) --lines;
  const std::size_t firstLine = (kCardLines - lines) / 2;
  const auto wordsOf = [&](CardWordsOf which) -> std::string_view {
    switch (which) {
      case CardWordsOf::None: return {};
      case CardWordsOf::To: return words.to;
      case CardWordsOf::From: return words.from;
      case CardWordsOf::SayLine1:
      case CardWordsOf::SayLine2:
      case CardWordsOf::SayLine3: {
        const std::size_t slot = static_cast<std::size_t>(which) - static_cast<std::size_t>(CardWordsOf::SayLine1);
        return slot >= firstLine && slot - firstLine < kCardLines ? std::string_view(words.say[slot - firstLine])
                                                                  : std::string_view();
      }
    }
    return {};
  };
  for (const CardRow& row : kCard) {
    const std::string_view said = wordsOf(row.words);
    if (row.words != CardWordsOf::None && said.empty()) continue;
    const std::size_t length = row.lead.length + said.size();
    std::size_t column = row.column;
    if (row.place == CardPlace::Centred) column += (kCardLineCharacters - length) / 2;
    if (row.place == CardPlace::EndsAt) column = column + 1 - length;
    console.MoveCursor(static_cast<std::uint8_t>(column), row.row);
    if (row.lead.length > 0) {
      console.SetForeground(row.leadColour);
      console.WriteText(row.lead.view());
    }
    if (!said.empty()) {
      console.SetForeground(row.wordsColour);
      console.WriteText(said);
    }
  }
}

int RunShowAfterCard(Console& console, const CardWords& words, const std::function<void(Console&)>& hold) {
  if (!words.Empty()) {
    try {
      console.SetBackground(kBlack);
      console.SetForeground(kLightGray);
      console.ClearScreen();
      DrawCard(console, words);
      hold(console);
    } catch (const BreakRequested&) {
      return kExitBreak;
    }
  }
  return RunShow(console);
}

}  // namespace frostwhim
