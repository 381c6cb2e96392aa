// The show from the Windows edition's mains: the user's console given back
// however it ends.
#include <cstdio>

#include "base/run_show.h"
#include "windows/windows_console.h"

namespace frostwhim {

int RunShowOn(WindowsConsole& console) {
  int exitCode = kExitFailed;  // Restore says why
  try {
    exitCode = RunShow(console, console.StartFailure());
  } catch (...) {
    console.Restore();  // the user's screen first, then the usual report
    throw;
  }
  console.Restore();
  if (console.SoundAbandoned()) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  }
  return exitCode;
}

}  // namespace frostwhim
