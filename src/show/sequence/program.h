// The show from the title screen to the final clear.
#pragma once

#include "board/show_state.h"
#include "pc/console.h"

namespace frostwhim {

inline constexpr const char* kSoundPrompt = "Do you want sounds? ";

// Runs the whole show on `console`; gives the exit code, 0. A Ctrl-C leaves
// it as BreakRequested, out of the console operation that noticed it.
int RunProgram(Console& console);
// The same on a show the caller keeps, to look at how it ended.
int RunProgram(Console& console, ShowState& show);

}  // namespace frostwhim
