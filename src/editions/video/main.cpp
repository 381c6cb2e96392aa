// frostwhim-video: the whole show as a video file with sound, to send to
// someone who has neither a terminal nor a browser at hand.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "video/encoder.h"
#include "video/video_console.h"
#include "base/run_show.h"

namespace frostwhim {
namespace {

constexpr const char* kDefaultFile = "frostwhim.mp4";
// More than an answer needs; each character is typed on screen and costs the
// video another 0.15 s.
constexpr int kLongestAnswerCharacters = 20;

constexpr int kExitWritten = 0;
constexpr int kExitCannotWrite = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: frostwhim-video [--answer TEXT] [--square-pixels] [FILE]\n"
    "Writes the whole Frostwhim show, pictures and carol, as a video file.\n"
    "\n"
    "  FILE             where to write it (default frostwhim.mp4); its ending picks\n"
    "                   the format: .mp4 (H.264 and AAC) or .webm (VP9 and Opus).\n"
    "                   An existing file of that name is replaced once the new one\n"
    "                   is complete.\n"
    "  --answer TEXT    what is typed at \"Do you want sounds? \" (default y);\n"
    "                   only the first character counts: y or Y plays the tones,\n"
    "                   anything else (such as n) makes the same show in silence.\n"
    "  --square-pixels  leave the pixels square (a 1440 x 800 picture) instead of\n"
    "                   marking the frame for the 4:3 shape the PC's screen had.\n"
    "  --help           show this help and exit.\n"
    "  --version        show the version and the font's licence, and exit.\n"
    "\n"
    "Exit status: 0 when the file was written, 1 when it could not be, 2 for a\n"
    "mistake on the command line.\n";

const char kVersion[] =
    "frostwhim-video " FROSTWHIM_VERSION "\n"
    "The screen is drawn in the 9-dot VGA font Px437 IBM VGA 9x16 from VileR's\n"
    "Ultimate Oldschool PC Font Pack, licensed under Creative Commons\n"
    "Attribution-ShareAlike 4.0: https://creativecommons.org/licenses/by-sa/4.0/\n"
    "Made with FFmpeg's libraries (libavcodec, libavformat); see the README for\n"
    "what their GPL-built parts (x264) mean for this program.\n";

volatile sig_atomic_t gStopSignal = 0;
void NoteStop(int signal) { gStopSignal = signal; }

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "frostwhim-video: %s\n", message.c_str());
  return code;
}

bool EndsWith(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = name[name.size() - ending.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != ending[i]) return false;
  }
  return true;
}

// An answer a person could type at the prompt: printable characters, Enter
// pressed after them by the program.
std::string AnswerProblem(const std::string& answer) {
  if (answer.empty()) return "--answer needs at least one character (its first counts: y for the tones)";
  int characters = 0;
  for (unsigned char byte : answer) {
    if (byte < 32 || byte == 127) return "--answer takes printable characters only (Enter is pressed for you)";
    if ((byte & 0xC0) != 0x80) ++characters;
  }
  if (characters > kLongestAnswerCharacters) {
    return "--answer takes at most " + std::to_string(kLongestAnswerCharacters) + " characters";
  }
  return {};
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

class ProgressBar {
 public:
  ProgressBar(std::int64_t totalFrames, const std::string& path)
      : total_(totalFrames), path_(path), started_(Clock::now()) {}

  void Show(std::int64_t frames) {
    const auto now = Clock::now();
    const int percent = static_cast<int>(frames * 100 / total_);
    if (percent == shownPercent_ && now - shownAt_ < std::chrono::milliseconds(200)) return;
    shownPercent_ = percent;
    shownAt_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    char left[32] = "--:-- left";
    if (frames > 0 && elapsed > 0.3) {
      const int seconds = static_cast<int>(elapsed * (total_ - frames) / frames + 0.5);
      std::snprintf(left, sizeof left, "%d:%02d left", seconds / 60, seconds % 60);
    }
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\rfrostwhim-video: making %s [%.*s%.*s] %3d%% %s\033[K", path_.c_str(), filled,
                 "##############################", kWidth - filled, "..............................", percent,
                 left);
    std::fflush(stderr);
  }
  void Clear() { std::fprintf(stderr, "\r\033[K"); }

 private:
  using Clock = std::chrono::steady_clock;
  std::int64_t total_;
  std::string path_;
  Clock::time_point started_;
  Clock::time_point shownAt_{};
  int shownPercent_ = -1;
};

// Where the video is made before it takes the asked name: beside it, in the
// same directory, so that the rename at the end cannot cross file systems.
struct TemporaryFile {
  std::string path;
  ~TemporaryFile() {
    if (!path.empty()) unlink(path.c_str());
  }
};

// Ends the program by the signal that asked it to stop, if one did, with
// the half-made file taken away first.
void StopIfAsked(TemporaryFile& temporary) {
  if (gStopSignal == 0) return;
  unlink(temporary.path.c_str());
  temporary.path.clear();
  signal(gStopSignal, SIG_DFL);
  raise(gStopSignal);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Run(int argc, char** argv) {
  std::string answer = "y";
  std::string path;
  bool squarePixels = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--help") {
      std::fputs(kUsage, stdout);
      return kExitWritten;
    } else if (!optionsEnded && arg == "--version") {
      std::fputs(kVersion, stdout);
      return kExitWritten;
    } else if (!optionsEnded && arg == "--square-pixels") {
      squarePixels = true;
    } else if (!optionsEnded && (arg == "--answer" || arg.rfind("--answer=", 0) == 0)) {
      if (arg == "--answer") {
        if (i + 1 == argc) return Fail(kExitUsage, "--answer needs a value, such as --answer n");
        answer = argv[++i];
      } else {
        answer = arg.substr(9);
      }
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return Fail(kExitUsage, "unknown option " + arg + " (frostwhim-video --help lists them)");
    } else if (path.empty() && !arg.empty()) {
      path = arg;
    } else if (arg.empty()) {
      return Fail(kExitUsage, "the file name is empty");
    } else {
      return Fail(kExitUsage, "one file at a time: " + Quoted(path) + " and " + Quoted(arg));
    }
  }
  if (path.empty()) path = kDefaultFile;
  if (const std::string problem = AnswerProblem(answer); !problem.empty()) return Fail(kExitUsage, problem);

  VideoOptions options;
  if (EndsWith(path, ".mp4")) {
    options.format = VideoFormat::Mp4;
  } else if (EndsWith(path, ".webm")) {
    options.format = VideoFormat::WebM;
  } else {
    return Fail(kExitUsage, "cannot tell the format of " + Quoted(path) + ": name it .mp4 or .webm");
  }
  options.squarePixels = squarePixels;

  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return Fail(kExitCannotWrite, "cannot write " + Quoted(path) + ": it is a directory");
  }

  // Stopped by the user: the half-made file goes, then the signal ends us.
  // Caught before that file exists, so that no moment is left uncovered.
  struct sigaction stop {};
  stop.sa_handler = NoteStop;
  sigemptyset(&stop.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
  // A file size limit is then a failed write, said as such, not a crash.
  signal(SIGXFSZ, SIG_IGN);

  TemporaryFile temporary;
  {
    std::string name = DirectoryOf(path) + "/." + NameOf(path) + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return Fail(kExitCannotWrite, "cannot write " + Quoted(path) + ": " + std::strerror(errno));
    temporary.path = name;
    // mkstemp keeps the file to its owner; the video gets what any new file
    // would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
  }

  const bool showProgress = isatty(STDERR_FILENO) == 1;
  ProgressBar bar(showProgress ? ShowFrames(answer) : 1, path);
  if (showProgress) options.progress = [&bar](std::int64_t frames) { bar.Show(frames); };
  options.stopAsked = [] { return gStopSignal != 0; };

  try {
    VideoEncoder encoder(temporary.path, options);
    VideoConsole console(encoder, answer);
    RunShow(console);
    console.Finish();
    encoder.Finish();
  } catch (const std::exception& failure) {
    // A VideoError says what went wrong with the file; anything else (memory)
    // is as much a failure to write it.
    if (showProgress) bar.Clear();
    StopIfAsked(temporary);
    return Fail(kExitCannotWrite, "cannot write " + Quoted(path) + ": " + failure.what());
  }
  if (showProgress) bar.Clear();
  // Ctrl-C while the file was being finished: it is not wanted either.
  StopIfAsked(temporary);

  // On the disk before it takes the name, so that a crash leaves the old
  // file or the whole new one.
  const int fd = open(temporary.path.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) {
    const int problem = errno;
    if (fd >= 0) close(fd);
    return Fail(kExitCannotWrite, "cannot write " + Quoted(path) + ": " + std::strerror(problem));
  }
  close(fd);
  if (rename(temporary.path.c_str(), path.c_str()) != 0) {
    return Fail(kExitCannotWrite, "cannot write " + Quoted(path) + ": " + std::strerror(errno));
  }
  temporary.path.clear();
  if (showProgress) {
    struct stat written {};
    stat(path.c_str(), &written);
    std::fprintf(stderr, "frostwhim-video: wrote %s (%.1f MB)\n", path.c_str(), written.st_size / 1e6);
  }
  return kExitWritten;
}

}  // namespace
}  // namespace frostwhim

int main(int argc, char** argv) { return frostwhim::Run(argc, argv); }
