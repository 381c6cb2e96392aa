// Frostwhim for DOS: FROSTWHI.COM, the text-mode Christmas greeting on the
// PC itself. The start-up (start.S) calls this with the stack and the data
// set up, and ends the program with what it gives.
#include "dos/dos_console.h"
#include "score/score.h"
#include "score/tempo.h"
#include "sequence/program.h"

namespace {

// The pitch the show sounds first: the speaker is set up with it before the
// show starts.
std::uint16_t FirstToneHz() {
  const frostwhim::TempoSettings settings = frostwhim::InitTempoSettings();
  for (const frostwhim::ScoreEvent& step : frostwhim::VerseScore) {
    if (step.kind == frostwhim::StepKind::Note) return frostwhim::FrequencyOf(step, settings);
  }
  return 0;
}

}  // namespace

extern "C" int FrostwhimMain() {
  frostwhim::dos::DosConsole console(FirstToneHz());
  return frostwhim::RunProgram(console);
}
