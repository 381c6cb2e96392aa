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

}  // namespace

DosConsole::DosConsole() {
  UseColourTextMode();
  PrepareSpeaker();
  clock_.Start();
  savedBreakVector_ = Peek32(kVectorTable, kBreakVector);
  gBreakConsole = this;
  SetBreakVector(static_cast<std::uint32_t>(CodeSegment()) << 16 |
                 static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&FrostwhimBreakEntry)));
}

DosConsole::~DosConsole() { GiveBack(); }

void DosConsole::GiveBack() {
  SilenceSpeaker();
  PitClock::Stop();
  SetBreakVector(savedBreakVector_);
  gBreakConsole = nullptr;
}

void DosConsole::ClearScreen() {
  screen_.ClearScreen();
  PaintScreen();
  PlaceCursor();
  AskDosForBreak();
}

void DosConsole::MoveCursor(std::uint8_t column, std::uint8_t row) {
  screen_.MoveCursor(column, row);
  PlaceCursor();
}

void DosConsole::SetForeground(std::uint8_t colour) { screen_.SetForeground(colour); }

void DosConsole::SetBackground(std::uint8_t colour) { screen_.SetBackground(colour); }

void DosConsole::WriteText(std::string_view text, std::uint16_t width) {
  for (int pad = width - static_cast<int>(text.size()); pad > 0; --pad) Put(' ');
  for (char glyph : text) Put(glyph);
  PlaceCursor();
  AskDosForBreak();
}

void DosConsole::NewLine() {
  LineEnd();
  PlaceCursor();
  AskDosForBreak();
}

std::uint8_t DosConsole::ReadAnswerChar() {
  AskDosForBreak();
  return ReadAnswerLine(*this, screen_, keys_);
}

void DosConsole::ToneOn(std::uint16_t hz) {
  const std::uint16_t divisor = ToneDivisor(hz);
  if (divisor != 0) SoundSpeaker(divisor);
}

void DosConsole::ToneOff() { SilenceSpeaker(); }

void DosConsole::Pause(std::uint16_t ms) { clock_.WaitMs(ms); }

void DosConsole::EndForBreak() {
  GiveBack();
  while (KeyWaiting()) Interrupt<0x16>({.ax = 0x0000});
  // DOS may have written its own "^C" there already, through the BIOS: the
  // same characters in the same cells, now in the show's colours.
  const char caretC[] = "^C";
  for (char glyph : std::string_view(caretC, 2)) Put(glyph);
  LineEnd();
  PlaceCursor();
  ExitToDos(kExitBreak);
}

// One character, as the screen model places it; a character that scrolls
// the screen repaints all of it.
void DosConsole::Put(char glyph) {
  const int column = screen_.CursorColumn();
  const int row = screen_.CursorRow();
  screen_.WriteText(std::string_view(&glyph, 1));
  if (column == kScreenColumns && row == kScreenRows) {
    PaintScreen();
  } else {
    PaintCell(column, row);
  }
}

void DosConsole::LineEnd() {
  const bool scrolls = screen_.CursorRow() == kScreenRows;
  screen_.NewLine();
  if (scrolls) PaintScreen();
}

void DosConsole::PaintCell(int column, int row) {
  const Cell& cell = screen_.At(column, row);
  const auto attribute = static_cast<std::uint16_t>(cell.foreground | cell.background << 4);
  Poke16(kTextScreen, static_cast<std::uint16_t>(((row - 1) * kScreenColumns + column - 1) * 2),
         static_cast<std::uint16_t>(cell.glyph | attribute << 8));
}

void DosConsole::PaintScreen() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) PaintCell(column, row);
  }
}

void DosConsole::PlaceCursor() {
  const auto place = static_cast<std::uint16_t>((screen_.CursorRow() - 1) << 8 | (screen_.CursorColumn() - 1));
  Interrupt<0x10>({.ax = 0x0200, .bx = 0, .dx = place});
}

DosConsole::Keys::Keys()
    : fromKeyboard_([] {
        // IOCTL: standard input is a device (bit 7) and the console's input (bit 0).
        const Registers info = Interrupt<0x21>({.ax = 0x4400, .bx = 0});
        return !info.carry && (info.dx & 0x81) == 0x81;
      }()),
      decoder_(fromKeyboard_) {}

Key DosConsole::Keys::NextKey() {
  if (fromKeyboard_) {
    // AH=08h: a key without DOS's echo, with its break check.
    return decoder_.Feed(Interrupt<0x21>({.ax = 0x0800}).ax & 0xFF);
  }
  AskDosForBreak();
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
