// frostwhim-video: the whole show as a video file with sound, to send to
// someone who has neither a terminal nor a browser at hand.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/run_show.h"
#include "video/encoder.h"
#include "video/options.h"
#include "video/progress_line.h"
#include "video/replaced_file.h"
#include "video/stop_signals.h"
#include "video/terminal_progress.h"
#include "video/video_card.h"
#include "video/video_console.h"

namespace frostwhim {
namespace {

constexpr int kExitWritten = 0;
constexpr int kExitCannotWrite = 1;
constexpr int kExitUsage = 2;

// Every message names what it was given (a file, an option, an answer) as
// the terminal may show it, escape sequences and all made harmless.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "frostwhim-video: %s\n", Printable(message).c_str());
  return code;
}

// The help or the version on standard output; a write that fails (a full
// disk, a closed pipe) is a failure like any other.
int Print(const char* text, const char* what) {
  std::fputs(text, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(kExitCannotWrite, std::string("cannot write the ") + what + ": " + std::strerror(errno));
  }
  return kExitWritten;
}

// Ends the program by the signal that asked it to stop, if one did, with
// the half-made file taken away first.
void StopIfAsked(TemporaryFile& temporary) {
  const int signal = StopSignalCaught();
  if (signal == 0) return;
  Discard(temporary);
  EndBySignal(signal);
}

// The show made into `writeTo`, with the progress bar where stderr is a
// terminal: what went wrong, or nothing.
std::string Encode(const CommandLine& line, const CardWords& card, const std::string& writeTo, bool showProgress) {
  VideoOptions options;
  options.format = line.format;
  options.shape = line.shape;
  options.framesPerSecond = line.framesPerSecond;
  const ShowOutline outline = OutlineShow(line.answer, line.framesPerSecond, card);
  options.cover = outline.cover;
  std::optional<ProgressBar> bar;
  if (showProgress) {
    bar = StartProgressBar(outline.frames, line.path);
    options.progress = [&bar](std::int64_t frames) { ShowProgress(*bar, frames); };
  }
  options.stopAsked = [] { return StopSignalCaught() != 0; };
  std::string failed;
  try {
    VideoEncoder encoder(writeTo, options);
    VideoConsole console(encoder, line.answer, line.framesPerSecond);
    RunShowAfterCard(console, card, HoldCardInVideo);
    console.Finish();
    encoder.Finish();
  } catch (const std::exception& failure) {
    // A VideoError says what went wrong with the file; anything else (memory)
    // is as much a failure to write it.
    failed = failure.what();
  }
  if (showProgress) ClearProgress();
  return failed;
}

int MakeVideo(const CommandLine& line) {
  const auto cannotWrite = [&line](const std::string& why) {
    return Fail(kExitCannotWrite, "cannot write " + Quoted(line.path) + ": " + why);
  };
  const Target target = TargetOf(line.path);
  if (!target.problem.empty()) return cannotWrite(target.problem);
  // Stopped by the user: the half-made file goes, then the signal ends us.
  // Caught before that file exists, so that no moment is left uncovered.
  CatchStopSignals();
  TakeFileSizeLimitAsFailedWrite();
  TemporaryFile temporary;
  if (!OpenBeside(temporary, target.path)) return cannotWrite(std::strerror(errno));

  const CardWords card = MakeCardWords(line.card.to, line.card.from, line.card.say);
  for (const std::string& note : CardNotes(line.card, card)) {
    std::fprintf(stderr, "frostwhim-video: %s\n", Printable(note).c_str());
  }
  const bool showProgress = StandardErrorIsATerminal();
  const std::string failed = Encode(line, card, temporary.writeTo, showProgress);
  // Ctrl-C while the file was being finished: it is not wanted either.
  StopIfAsked(temporary);
  if (!failed.empty()) return cannotWrite(failed);
  // A stop from here on comes too late: the file is whole, and takes its name.
  if (!Publish(temporary, target)) return cannotWrite(std::strerror(errno));
  if (showProgress) {
    struct stat written {};
    stat(target.path.c_str(), &written);
    std::fprintf(stderr, "frostwhim-video: wrote %s (%.1f MB)\n", Printable(line.path).c_str(), written.st_size / 1e6);
  }
  return kExitWritten;
}

int Run(int argc, char** argv) {
  const CommandLine line = ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.asked) {
    case Asked::Help: return Print(kHelpText, "help");
    case Asked::Version: return Print(kVersionText, "version");
    case Asked::Mistake: return Fail(kExitUsage, line.mistake);
    case Asked::Video: break;
  }
  return MakeVideo(line);
}

}  // namespace
}  // namespace frostwhim

int main(int argc, char** argv) { return frostwhim::Run(argc, argv); }
