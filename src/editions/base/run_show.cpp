#include "base/run_show.h"

#include "base/tone_worker.h"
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

std::string ShowEndReport(const ShowEnd& end) {
  if (!end.startFailure.empty()) return "frostwhim: cannot start: " + end.startFailure + "\n";
  std::string report;
  if (!end.unseenBecause.empty()) report += "frostwhim: the pictures could not be shown: " + end.unseenBecause + "\n";
  if (end.tonesAsked && !end.soundProblem.empty()) {
    report += "frostwhim: played without sound: " + end.soundProblem + "\n";
  }
  return report;
}

void ReportShowEnd(std::FILE* err, const ShowEnd& end) { std::fputs(ShowEndReport(end).c_str(), err); }

void ReportShowEnd(std::FILE* err, ShowEnd end, ToneWorker& tone) {
  if (end.tonesAsked) end.soundProblem = tone.Problem();
  ReportShowEnd(err, end);
}

}  // namespace frostwhim
