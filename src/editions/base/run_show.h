// The show from an edition's main: how it ended, as the exit code and the
// one line on stderr.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "pc/console.h"
#include "pc/machine.h"

namespace frostwhim {

class ToneWorker;

// Besides the PC's own kExitShown and kExitBreak (pc/machine.h; Ctrl-C is
// the PC's Ctrl-Break): the edition could not start the show, or not carry
// it on (its output failed); it says why on stderr.
inline constexpr int kExitFailed = 1;

// Runs the whole show on `console`: kExitShown at its end, kExitBreak after
// a break, kExitFailed without running it when the edition gave a reason
// it cannot start. What else a console throws goes on to the caller.
int RunShow(Console& console, std::string_view startFailure = {});

// What an edition has to say once the show is over and its screen given
// back. (Each member has its initializer, so that an edition names only
// those it has.)
struct ShowEnd {
  std::string startFailure{};   // why it could not start, or empty
  std::string unseenBecause{};  // why the pictures could not be shown, or empty
  bool tonesAsked = false;      // the answer asked for sounds
  std::string soundProblem{};   // why the show was silent after all, or empty
};
// At most one line a reason, "frostwhim: ...\n": a show that could not
// start says only that. Empty when there is nothing to say.
std::string ShowEndReport(const ShowEnd& end);
// Writes ShowEndReport(end) to `err`.
void ReportShowEnd(std::FILE* err, const ShowEnd& end);
// The same for a console whose tones went through `tone`, closed by now:
// why the show was silent after all is the device's problem, said where
// the answer asked for sounds.
void ReportShowEnd(std::FILE* err, ShowEnd end, ToneWorker& tone);

}  // namespace frostwhim
