#include "base/screen_console.h"

namespace frostwhim {

void ScreenConsole::ClearScreen() {
  screen_.ClearScreen();
  if (mirror_) mirror_->ClearScreen();
  AfterOutput();
  ServiceBreak();
}

void ScreenConsole::MoveCursor(std::uint8_t column, std::uint8_t row) {
  // Shown with the next text, or before the next wait.
  screen_.MoveCursor(column, row);
  if (mirror_) mirror_->MoveCursor(column, row);
}

void ScreenConsole::SetForeground(std::uint8_t colour) {
  screen_.SetForeground(colour);
  if (mirror_) mirror_->SetForeground(colour);
}

void ScreenConsole::SetBackground(std::uint8_t colour) {
  screen_.SetBackground(colour);
  if (mirror_) mirror_->SetBackground(colour);
}

void ScreenConsole::WriteText(std::string_view text, std::uint16_t width) {
  screen_.WriteText(text, width);
  if (mirror_) mirror_->WriteText(text, width);
  AfterOutput();
  ServiceBreak();
}

void ScreenConsole::NewLine() {
  screen_.NewLine();
  if (mirror_) mirror_->NewLine();
  AfterOutput();
  ServiceBreak();
}

void ScreenConsole::ToneOn(std::uint16_t hz) {
  if (hz <= kHighestSilentToneHz) return;
  SoundTone(hz);
}

void ScreenConsole::ServiceBreak() {
  if (TakeBreak()) ActOnBreak();
}

void ScreenConsole::ActOnBreak() {
  StopForBreak();
  // On the show's screen only: the mirror has its own way of saying it.
  screen_.WriteText("^C");
  screen_.NewLine();
  Show();
  throw BreakRequested{};
}

}  // namespace frostwhim
