// The show from an edition's main: how it ended, as the exit code.
#pragma once

#include "pc/console.h"

namespace frostwhim {

inline constexpr int kExitShown = 0;
// Ended by Ctrl-C (the PC's Ctrl-Break), as the PC's program did.
inline constexpr int kExitBreak = 255;
// The edition could not even start the show; it says why on stderr.
inline constexpr int kExitCannotStart = 1;

// Runs the whole show on `console`: kExitShown at its end, kExitBreak after
// a break. What else a console throws goes on to the caller.
int RunShow(Console& console);

}  // namespace frostwhim
