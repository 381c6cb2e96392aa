#include "dos/dos_console.h"

#include "dos/pc_hardware.h"

extern "C" void FrostwhimBreakEntry();
extern "C" [[noreturn]] void FrostwhimOnBreak();

namespace frostwhim::dos {
namespace {

constexpr std::uint16_t kTextScreen = 0xB800;
constexpr std::uint16_t kVectorTable = 0x0000;
constexpr std::uint16_t kBreakVector = 0x23 * 4;
constexpr std::uint16_t kBiosData = 0x40;
constexpr std::uint16_t kBiosActivePage = 0x62;
constexpr std::uint16_t kBiosLastRow = 0x84;  // EGA and later; 0 on older cards
constexpr std::uint16_t kBiosCursor = 0x50;     // page 0's cursor: column, then row
constexpr std::uint16_t kBiosVideoPort = 0x63;  // the video controller's index port
constexpr std::uint8_t kColourText80x25 = 0x03;
constexpr std::uint8_t kKeepScreenMemory = 0x80;  // a mode set that does not clear

// INT 23h has no way to hand the handler anything: this is where it finds
// the console of the show under way, from the console's start to its end.
DosConsole* gBreakConsole = nullptr;

[[noreturn]] void ExitToDos(std::uint8_t code) {
  Interrupt<0x21>({.ax = static_cast<std::uint16_t>(0x4C00 | code)});
  __builtin_unreachable();
}

std::uint16_t CodeSegment() {
  std::uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

void SetBreakVector(std::uint32_t vector) {
  DisableInterrupts();
  Poke16(kVectorTable, kBreakVector, static_cast<std::uint16_t>(vector & 0xFFFF));
  Poke16(kVectorTable, kBreakVector + 2, static_cast<std::uint16_t>(vector >> 16));
  EnableInterrupts();
}

// INT 21h AH=0Bh: DOS looks for a break as it answers whether a key waits.
void AskDosForBreak() { Interrupt<0x21>({.ax = 0x0B00}); }

// The BIOS's keyboard buffer: a ring of (scan code, character) words in the
// BIOS's data, its bounds at 80h and 82h (40 bytes at 1Eh where an old BIOS
// leaves them 0), read from the head to the tail.
constexpr std::uint16_t kKeysHead = 0x1A;
constexpr std::uint16_t kKeysTail = 0x1C;
constexpr std::uint16_t kKeysStart = 0x80;
constexpr std::uint16_t kKeysEnd = 0x82;
constexpr std::uint8_t kCtrlC = 0x03;

// Whether DOS could have a break to act on: a key waits (Ctrl-C, or the 0
// word an AT's BIOS queues for Ctrl-Break), or the BIOS's Ctrl-Break flag
// is set (every BIOS sets it before INT 1Bh, and nothing clears it). Asking
// DOS costs a slow PC more than drawing a letter; this is two reads.
constexpr std::uint16_t kBiosBreakFlag = 0x71;
bool BreakPossible() {
  return Peek16(kBiosData, kKeysHead) != Peek16(kBiosData, kKeysTail) || (Peek16(kBiosData, kBiosBreakFlag) & 0x80) != 0;
}

// A Ctrl-C anywhere among the keys typed ahead; Ctrl-Break leaves a 0 word
// there, which is DOS's to act on.
bool CtrlCTyped() {
  DisableInterrupts();
  std::uint16_t start = Peek16(kBiosData, kKeysStart);
  std::uint16_t end = Peek16(kBiosData, kKeysEnd);
  if (start == 0 || end <= start || ((end - start) & 1) != 0) {
    start = 0x1E;
    end = 0x3E;
  }
  std::uint16_t at = Peek16(kBiosData, kKeysHead);
  const std::uint16_t tail = Peek16(kBiosData, kKeysTail);
  bool found = false;
  if (at >= start && at < end) {
    for (int look = (end - start) / 2; look > 0 && at != tail && !found; --look) {
      found = (Peek16(kBiosData, at) & 0xFF) == kCtrlC;
      at = at + 2 >= end ? start : at + 2;
    }
  }
  EnableInterrupts();
  return found;
}

void DropTypedKeys() {
  while (KeyWaiting()) Interrupt<0x16>({.ax = 0x0000});
}

void UseColourTextMode() {
  const Registers mode = Interrupt<0x10>({.ax = 0x0F00});
  const std::uint8_t number = mode.ax & 0x7F;
  const std::uint8_t columns = mode.ax >> 8;
  const std::uint8_t lastRow = Peek16(kBiosData, kBiosLastRow) & 0xFF;
  const bool colourText80 = (number == 2 || number == 3) && columns == 80;
  if (!colourText80 || (lastRow != 0 && lastRow != 24)) {
    Interrupt<0x10>({.ax = kColourText80x25 | kKeepScreenMemory});
  }
  if ((Peek16(kBiosData, kBiosActivePage) & 0xFF) != 0) Interrupt<0x10>({.ax = 0x0500});
}

constexpr std::uint16_t ScreenWord(const Cell& cell) {
  return static_cast<std::uint16_t>(cell.glyph | (cell.foreground | cell.background << 4) << 8);
}

}  // namespace

DosConsole::DosConsole(std::uint16_t firstToneHz) : keys_(*this) {
  UseColourTextMode();
  PrepareSpeaker(ToneDivisor(firstToneHz));
  clock_.Start();
  savedBreakVector_ = Peek32(kVectorTable, kBreakVector);
  gBreakConsole = this;
  SetBreakVector(static_cast<std::uint32_t>(CodeSegment()) << 16 |
                 static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&FrostwhimBreakEntry)));
}

DosConsole::~DosConsole() {
  PlaceCursor();
  GiveBack();
}

// Whichever way the show ends: nothing it leaves behind, and none of the
// keys typed while it ran, for DOS to take as a command.
void DosConsole::GiveBack() {
  SilenceSpeaker();
  clock_.Stop();
  SetBreakVector(savedBreakVector_);
  gBreakConsole = nullptr;
  DropTypedKeys();
}

// DOS writes its own "^C" through the BIOS, at the BIOS's cursor: that
// must be the show's.
void DosConsole::CheckBreak() {
  PlaceCursor();
  if (!BreakPossible()) return;
  AskDosForBreak();
  if (CtrlCTyped()) EndForBreak();
}

void DosConsole::ClearScreen() {
  screen_.ClearScreen();
  FillWordsOut(kTextScreen, 0, ScreenWord(screen_.At(1, 1)), kScreenColumns * kScreenRows);
  CheckBreak();
}

void DosConsole::MoveCursor(std::uint8_t column, std::uint8_t row) { screen_.MoveCursor(column, row); }

void DosConsole::SetForeground(std::uint8_t colour) { screen_.SetForeground(colour); }

void DosConsole::SetBackground(std::uint8_t colour) { screen_.SetBackground(colour); }

void DosConsole::WriteText(std::string_view text, std::uint16_t width) {
  Show(text, width);
  CheckBreak();
}

void DosConsole::NewLine() {
  LineEnd();
  CheckBreak();
}

std::uint8_t DosConsole::ReadAnswerChar() {
  CheckBreak();
  return ReadAnswerLine(*this, screen_, keys_);
}

void DosConsole::ToneOn(std::uint16_t hz) {
  const std::uint16_t divisor = ToneDivisor(hz);
  if (divisor != 0) SoundSpeaker(divisor);
}

void DosConsole::ToneOff() { SilenceSpeaker(); }

void DosConsole::Pause(std::uint16_t ms) {
  PlaceCursor();
  clock_.WaitMs(ms);
}

void DosConsole::EndForBreak() {
  GiveBack();
  // DOS may have written its own "^C" there already, through the BIOS: the
  // same characters in the same cells, now in the show's colours.
  Show("^C", 0);
  LineEnd();
  PlaceCursor();
  ExitToDos(kExitBreak);
}

// The text into the model, then its cells into the screen's memory as one
// run, across the rows it wraps to; a text that scrolls the screen (its
// last character in the last cell or beyond) repaints all of it.
void DosConsole::Show(std::string_view text, std::uint16_t width) {
  const int first = (screen_.CursorRow() - 1) * kScreenColumns + screen_.CursorColumn() - 1;
  const int pad = width - static_cast<int>(text.size());
  const int count = static_cast<int>(text.size()) + (pad > 0 ? pad : 0);
  screen_.WriteText(text, width);
  if (first + count >= kScreenColumns * kScreenRows) {
    PaintScreen();
  } else {
    PaintCells(first, count);
  }
}

void DosConsole::LineEnd() {
  const bool scrolls = screen_.CursorRow() == kScreenRows;
  screen_.NewLine();
  if (scrolls) PaintScreen();
}

// `count` cells from the `first` (0-based, row by row), a row's part at a
// time: the model's cells as the screen's words, then one string move.
void DosConsole::PaintCells(int first, int count) {
  std::uint16_t words[kScreenColumns];
  while (count > 0) {
    const int column = first % kScreenColumns;
    const int run = count < kScreenColumns - column ? count : kScreenColumns - column;
    const Cell* cell = &screen_.At(column + 1, first / kScreenColumns + 1);
    for (int i = 0; i < run; ++i) words[i] = ScreenWord(cell[i]);
    CopyWordsOut(kTextScreen, static_cast<std::uint16_t>(first * 2), words, static_cast<std::uint16_t>(run));
    first += run;
    count -= run;
  }
}

// The BIOS's cursor where the model has it, only when it moved: as the
// BIOS itself places it on page 0, its position in the BIOS's data (where
// DOS's own writes find it) and the cell in the video controller's cursor
// registers (0Eh, 0Fh), at the controller's port that the BIOS keeps.
void DosConsole::PlaceCursor() {
  const int column = screen_.CursorColumn() - 1;
  const int row = screen_.CursorRow() - 1;
  const auto place = static_cast<std::uint16_t>(row << 8 | column);
  if (place == placedCursor_) return;
  const auto cell = static_cast<std::uint16_t>(row * kScreenColumns + column);
  const std::uint16_t controller = Peek16(kBiosData, kBiosVideoPort);
  DisableInterrupts();
  Poke16(kBiosData, kBiosCursor, place);
  Out8(controller, 0x0E);
  Out8(controller + 1, static_cast<std::uint8_t>(cell >> 8));
  Out8(controller, 0x0F);
  Out8(controller + 1, static_cast<std::uint8_t>(cell & 0xFF));
  EnableInterrupts();
  placedCursor_ = place;
}

DosConsole::Keys::Keys(DosConsole& console)
    : console_(console),
      fromKeyboard_([] {
        // IOCTL: standard input is a device (bit 7) and the console's input (bit 0).
        const Registers info = Interrupt<0x21>({.ax = 0x4400, .bx = 0});
        return !info.carry && (info.dx & 0x81) == 0x81;
      }()),
      decoder_(fromKeyboard_) {}

Key DosConsole::Keys::NextKey() {
  console_.PlaceCursor();
  if (fromKeyboard_) {
    // AH=08h: a key without DOS's echo, with its break check; a DOS that
    // does not act on Ctrl-C hands it over like any key.
    const auto byte = static_cast<std::uint8_t>(Interrupt<0x21>({.ax = 0x0800}).ax & 0xFF);
    if (decoder_.IsBreak(byte)) console_.EndForBreak();
    return decoder_.Feed(byte);
  }
  console_.CheckBreak();
  std::uint8_t byte = 0;
  const Registers read = Interrupt<0x21>(
      {.ax = 0x3F00, .bx = 0, .cx = 1, .dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&byte))});
  if (read.carry || read.ax == 0) return {KeyKind::EndOfInput, 0};
  return decoder_.Feed(byte);
}

}  // namespace frostwhim::dos

extern "C" [[noreturn]] void FrostwhimOnBreak() {
  if (frostwhim::dos::gBreakConsole != nullptr) frostwhim::dos::gBreakConsole->EndForBreak();
  frostwhim::dos::ExitToDos(frostwhim::kExitBreak);
}
