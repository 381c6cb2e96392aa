// Ctrl-C, Ctrl-Break and the console window's end, as the console reports
// them: on a thread of its own, at any moment. Ctrl-C and Ctrl-Break are
// only noted here, and the show acts on them in its own flow, at its next
// text or key read. Closing the window, logging off and shutting down give
// no time for that: the system ends the process moments later, so the tone
// is faded out and the console given back from here, and the process ends
// at once with 255: a show cut short, not a finished one.
#pragma once

#include <atomic>

namespace frostwhim {

// Set by Ctrl-C or Ctrl-Break; the show clears it when it acts on it.
extern std::atomic<bool> gBreakAsked;

// Installs the handler. `wake` is signalled on a break, so that a key read
// waiting on it sees the break at once; `giveBack` runs before the process
// ends for the window's close (from the handler's thread: it must be safe
// against the show's). False when the handler could not be installed.
bool CatchConsoleEvents(void* wake, void (*giveBack)());

}  // namespace frostwhim
