// Frostwhim for Windows: the text-mode Christmas greeting in a console window.
#include <windows.h>

#include <cstdio>

#include "console/windows/windows_console.h"
#include "sequence/program.h"

int main() {
  using namespace frostwhim;
  WindowsConsole console;
  int exitCode = 1;  // when it cannot even start; Restore says why
  try {
    if (console.StartFailure().empty()) exitCode = RunProgram(console);
  } catch (const BreakRequested&) {
    exitCode = 255;
  } catch (...) {
    console.Restore();  // the user's screen first, then the usual report
    throw;
  }
  console.Restore();
  if (console.SoundAbandoned()) {
    // The device's thread is stuck in the device, holding its locks: ending
    // the usual way could wait on them for good.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  }
  return exitCode;
}
