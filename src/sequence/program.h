// The show from the title screen to the final clear.
#pragma once

#include "console/console.h"

namespace frostwhim {

inline constexpr const char* kSoundPrompt = "Do you want sounds? ";

// Runs the whole show on `console`; gives the exit code, 0. A Ctrl-C leaves
// it as BreakRequested, out of the console operation that noticed it.
int RunProgram(Console& console);

}  // namespace frostwhim
