/*
 * Turns a refused start or a break into an exit code and, separately, prints the reasons gathered
 * in a ShowEnd.
 */
#include "base/run_show.h"

#include "sequence/program.h"

namespace frostwhim {

int RunShow(Console& console, std::string_view startFailure) {
  if (!startFailure.empty()) return kExitFailed;
  try {
    return RunProgram(console);
  } catch (const BreakRequested&) {
    return kExitBreak;
  }
}

void ReportShowEnd(std::FILE* err, const ShowEnd& end) {
  if (!end.startFailure.empty()) {
    std::fprintf(err, "frostwhim: cannot start: %s\n", end.startFailure.c_str());
    return;
  }
  if (!end.unseenBecause.empty()) {
    std::fprintf(err, "frostwhim: the pictures could not be shown: %s\n", end.unseenBecause.c_str());
  }
  // Checked even after a picture problem, so two lines can print; a sound problem goes unmentioned
  // when no tones were asked for.
  if (end.tonesAsked && !end.soundProblem.empty()) {
    std::fprintf(err, "frostwhim: played without sound: %s\n", end.soundProblem.c_str());
  }
}

}  // namespace frostwhim
