// Frostwhim for Windows: the text-mode Christmas greeting in a console window.
#include "windows/windows_console.h"

int main() {
  frostwhim::WindowsConsole console;
  return frostwhim::RunShowOn(console);
}
