// What the program puts back on a terminal's settings when it gives the
// terminal back: only what it changed itself, and of that only what nobody
// has changed since. A parent that shares the terminal (`watch`, an editor
// running the program) may have put its own settings back first; the ones
// the program found were that parent's, and must not come back over them.
#pragma once

#include <termios.h>

namespace frostwhim {

// `found`: the settings when the program started; `set`: as the program
// left them once it had made its changes; `now`: as they are. Gives `now`
// with each flag and control character the program changed back as found,
// unless it no longer reads as the program set it. Safe in a signal handler.
termios SettingsToGiveBack(const termios& found, const termios& set, const termios& now);

}  // namespace frostwhim
