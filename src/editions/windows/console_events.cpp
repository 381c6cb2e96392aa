#include "windows/console_events.h"

#include <windows.h>

#include "pc/machine.h"

namespace frostwhim {

std::atomic<bool> gBreakAsked{false};

namespace {

HANDLE gWake = nullptr;
void (*gGiveBack)() = nullptr;

// The exit code of a run cut short by its user, as for a break.
constexpr UINT kEndedExitCode = kExitBreak;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      gBreakAsked = true;
      if (gWake != nullptr) SetEvent(gWake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (gGiveBack != nullptr) gGiveBack();
      // Not ExitProcess: it would wait on locks that the show's thread or
      // a stuck sound device may hold, and the system ends us in seconds.
      TerminateProcess(GetCurrentProcess(), kEndedExitCode);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool CatchConsoleEvents(void* wake, void (*giveBack)()) {
  gWake = static_cast<HANDLE>(wake);
  gGiveBack = giveBack;
  // A process started in a new process group has Ctrl-C turned off; the
  // show wants it, as its break key.
  SetConsoleCtrlHandler(nullptr, FALSE);
  return SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != 0;
}

}  // namespace frostwhim
