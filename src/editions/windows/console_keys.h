// The keys a Windows console reports (its key event records) as the keys the
// line editor knows. Pure, with the record's fields passed as plain values,
// so that the tests run it on any system.
#pragma once

#include <cstdint>

#include "pc/key_decoder.h"

namespace frostwhim {

// The fields of a console key event that decide the key.
struct ConsoleKeyEvent {
  bool down = true;
  std::uint16_t virtualKey = 0;
  char16_t character = 0;     // UTF-16 unit; 0 for keys without a character
  std::uint32_t controlState = 0;
};

// Virtual key codes and control key states as the console reports them.
inline constexpr std::uint16_t kVirtualKeyCancel = 0x03;  // Ctrl-Break
inline constexpr std::uint16_t kVirtualKeyBack = 0x08;
inline constexpr std::uint16_t kVirtualKeyReturn = 0x0D;
inline constexpr std::uint16_t kVirtualKeyMenu = 0x12;  // Alt
inline constexpr std::uint16_t kVirtualKeyEscape = 0x1B;
inline constexpr std::uint32_t kRightAltPressed = 0x0001;
inline constexpr std::uint32_t kLeftAltPressed = 0x0002;
inline constexpr std::uint32_t kRightCtrlPressed = 0x0004;
inline constexpr std::uint32_t kLeftCtrlPressed = 0x0008;

// Gives Ignored for what is not a key of the answer line: key releases,
// Shift and the like alone, arrows and function keys, Alt with a key, and
// characters that code page 437 lacks (surrogate halves among them).
Key KeyFromConsoleEvent(const ConsoleKeyEvent& event);

// Ctrl-Break as a key: a console window may hand it on as this key event
// rather than as the console's break event (Wine's does), and either way
// it is the break.
constexpr bool IsBreakKey(const ConsoleKeyEvent& event) {
  return event.down && event.virtualKey == kVirtualKeyCancel;
}

}  // namespace frostwhim
