// Job control: Ctrl-Z's stop once the program has given the terminal back,
// whether the program's group holds its terminal, and the stop a background
// job takes before it would change the terminal.
#include "terminal/signals.h"

#include <unistd.h>

#include "terminal/signal_parts.h"

namespace frostwhim {

using signal_parts::Install;
using signal_parts::Unblock;

void StopUntilContinued() {
  Install(SIGTSTP, SIG_DFL, 0);
  Unblock(SIGTSTP);
  raise(SIGTSTP);  // stops here until the shell continues us
  Install(SIGTSTP, signal_parts::OnSignal, SA_RESTART);
}

bool InForeground(int fd) {
  // The program never leaves its process group, so its number is asked once.
  static const pid_t ours = getpgrp();
  const pid_t holder = tcgetpgrp(fd);
  return holder < 0 || holder == ours;
}

bool IsControllingTerminal(int fd) { return tcgetpgrp(fd) >= 0; }

bool StopForTerminal() {
  Install(SIGTTOU, SIG_DFL, 0);
  Unblock(SIGTTOU);
  gSignals.continued = 0;
  // The kernel drops a stop for an orphaned group, so only being continued
  // tells that it happened. Every other thread blocks SIGCONT: its handler
  // runs here, before kill returns.
  kill(0, SIGTTOU);
  return gSignals.continued != 0;
}

}  // namespace frostwhim
