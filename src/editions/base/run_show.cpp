#include "base/run_show.h"

#include "sequence/program.h"

namespace frostwhim {

int RunShow(Console& console) {
  try {
    return RunProgram(console);
  } catch (const BreakRequested&) {
    return kExitBreak;
  }
}

}  // namespace frostwhim
