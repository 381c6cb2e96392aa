#include "windows/console_keys.h"

#include "pc/cp437.h"

namespace frostwhim {

Key KeyFromConsoleEvent(const ConsoleKeyEvent& event) {
  const char16_t c = event.character;
  // A character typed as Alt and digits on the number pad comes with the
  // release of Alt.
  if (!event.down) {
    if (event.virtualKey == kVirtualKeyMenu && c >= 0x20 && !(c >= 0xD800 && c < 0xE000)) {
      const int glyph = Cp437FromUnicode(c);
      if (glyph >= 0x20 && glyph != 0x7F) return Key{KeyKind::Character, static_cast<std::uint8_t>(glyph)};
    }
    return Key{KeyKind::Ignored, 0};
  }
  // Enter, Backspace and Esc by their keys, and by the control codes that
  // a terminal's bytes turn into (Ctrl-H is Backspace, as in a terminal).
  // Alt with Enter is Enter still: a console fed by a terminal reports a
  // quick Esc, Enter that way.
  if (event.virtualKey == kVirtualKeyReturn || c == u'\r') return Key{KeyKind::Enter, 0};
  if (event.virtualKey == kVirtualKeyBack || c == 0x08 || c == 0x7F) return Key{KeyKind::Backspace, 0};
  if (event.virtualKey == kVirtualKeyEscape || c == 0x1B) return Key{KeyKind::Escape, 0};
  if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000)) return Key{KeyKind::Ignored, 0};
  // AltGr, which types many letters on European keyboards, is Ctrl and Alt
  // together; Alt alone with a key is a shortcut, not text.
  const bool alt = (event.controlState & (kLeftAltPressed | kRightAltPressed)) != 0;
  const bool ctrl = (event.controlState & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  if (alt && !ctrl) return Key{KeyKind::Ignored, 0};
  const int glyph = Cp437FromUnicode(c);
  if (glyph < 0x20 || glyph == 0x7F) return Key{KeyKind::Ignored, 0};
  return Key{KeyKind::Character, static_cast<std::uint8_t>(glyph)};
}

}  // namespace frostwhim
