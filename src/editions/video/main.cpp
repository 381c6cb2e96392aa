// frostwhim-video: the whole show as a video file with sound, to send to
// someone who has neither a terminal nor a browser at hand.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/run_show.h"
#include "video/encoder.h"
#include "video/progress_line.h"
#include "video/video_card.h"
#include "video/video_console.h"

namespace frostwhim {
namespace {

constexpr const char* kDefaultFile = "frostwhim.mp4";
// More than an answer needs; each character is typed on screen and costs the
// video another 0.15 s.
constexpr int kLongestAnswerCharacters = 20;
// As many links in a row as the system itself follows.
constexpr int kMostLinks = 40;

constexpr int kExitWritten = 0;
constexpr int kExitCannotWrite = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: frostwhim-video [OPTION]... [FILE]\n"
    "Writes the whole Frostwhim show, pictures and carol, as a video file.\n"
    "\n"
    "  FILE            where to write it (default frostwhim.mp4); its ending picks\n"
    "                  the format: .mp4 (H.264 and AAC, with a cover picture) or\n"
    "                  .webm (VP9 and Opus). An existing file of that name is\n"
    "                  replaced once the new one is complete, keeping its\n"
    "                  permissions; a symbolic link is followed to its file.\n"
    "  --answer TEXT   what is typed at \"Do you want sounds? \" (default y);\n"
    "                  only the first character counts: y or Y plays the tones,\n"
    "                  anything else (such as n) makes the same show in silence.\n"
    "  --fps N         frames a second: 60 (the default) or 30, for a service\n"
    "                  that takes no more (a syllable then lights up to 33 ms\n"
    "                  after its moment, rather than 17 ms).\n"
    "\n"
    "The sender's card, a screen before the title that stays 5 s (the show\n"
    "follows it unchanged) and becomes the file's cover:\n"
    "  --to NAME       \"For NAME\" above (at most 30 characters);\n"
    "  --from NAME     \"from NAME\" below (at most 30 characters);\n"
    "  --say TEXT      the message between them: at most three lines of 60\n"
    "                  characters, wrapped at its words; a line end in TEXT\n"
    "                  starts a new line. Without any of the three, no card.\n"
    "                  Letters the PC's screen lacks become a look-alike or \"?\",\n"
    "                  control characters are dropped, and what does not fit\n"
    "                  is cut at a word (said on stderr).\n"
    "\n"
    "The picture's shape; the default suits nearly every use:\n"
    "  (default)       1440 x 1080, square pixels, 4:3 as the PC's screen was:\n"
    "                  right in every player, preview, poster image and upload.\n"
    "  --exact-dots    1440 x 800, each of the screen's dots exactly 2 x 2\n"
    "                  pixels, marked to be shown at 4:3: for a player or editor\n"
    "                  that honours the mark and for taking frames apart; a\n"
    "                  preview or upload that ignores the mark squashes it.\n"
    "  --square-dots   1440 x 800 shown as it is (9:5): square dots, the picture\n"
    "                  wider than the PC's.\n"
    "\n"
    "  -h, --help      show this help and exit.\n"
    "  --version       show the version and the font's licence, and exit.\n"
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
volatile sig_atomic_t gResized = 0;
void NoteStop(int signal) { gStopSignal = signal; }
void NoteResize(int) { gResized = 1; }

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "frostwhim-video: %s\n", message.c_str());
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

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

class ProgressBar {
 public:
  ProgressBar(std::int64_t totalFrames, const std::string& path)
      : total_(totalFrames), path_(path), started_(Clock::now()), columns_(TerminalColumns()) {}

  void Show(std::int64_t frames) {
    const auto now = Clock::now();
    const int percent = static_cast<int>(frames * 100 / total_);
    // A new width is drawn at once; otherwise a new percentage, or a new
    // estimate now and then.
    const bool resized = gResized != 0;
    if (resized) {
      gResized = 0;
      columns_ = TerminalColumns();
    }
    if (!resized && percent == shownPercent_ && now - shownAt_ < std::chrono::milliseconds(200)) return;
    shownPercent_ = percent;
    shownAt_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const int left = frames > 0 && elapsed > 0.3 ? static_cast<int>(elapsed * (total_ - frames) / frames + 0.5) : -1;
    std::fprintf(stderr, "\r%s\033[K", ProgressLine(path_, percent, left, columns_).c_str());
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
  int columns_;
};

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

// The file a name stands for: a symbolic link followed to the file it
// names (which may not exist yet), so that the link stays and its file is
// replaced. Empty, with errno set, for a loop of links.
std::string FollowLinks(std::string path) {
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat about {};
    if (lstat(path.c_str(), &about) != 0 || !S_ISLNK(about.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return path;
    const std::string to(target, static_cast<std::size_t>(length));
    path = !to.empty() && to.front() == '/' ? to : DirectoryOf(path) + "/" + to;
  }
  errno = ELOOP;
  return {};
}

// Where the video is made before it takes its name: in the same directory,
// so that it takes the name without crossing file systems. On Linux it has
// no name at all until it is complete, so that however the program dies
// (even by SIGKILL) nothing is left; elsewhere it is a hidden file that
// every stop the program can catch takes away.
struct TemporaryFile {
  int fd = -1;
  std::string writeTo;  // what the encoder opens
  std::string hidden;   // the hidden file, where there is one

  ~TemporaryFile() {
    if (!hidden.empty()) unlink(hidden.c_str());
    if (fd >= 0) close(fd);
  }

  // errno says why not.
  bool Open(const std::string& directory, const std::string& name) {
#ifdef FROSTWHIM_HAVE_O_TMPFILE
    // Not every file system makes unnamed files; those that do not get the
    // hidden one. The encoder reaches the file through /proc (which the
    // link at the end needs too).
    fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      writeTo = "/proc/self/fd/" + std::to_string(fd);
      if (access(writeTo.c_str(), W_OK) == 0) return true;
      close(fd);
      fd = -1;
    }
#endif
    hidden = directory + "/." + name + ".XXXXXX";
    // mkstemp keeps it to its owner while it is made.
    fd = mkstemp(hidden.data());
    if (fd < 0) {
      hidden.clear();
      return false;
    }
    writeTo = hidden;
    return true;
  }

  // On the disk before it takes the name, so that a crash leaves the old
  // file or the whole new one; with `mode` (the old file's, or what a new
  // file gets). errno says why not.
  bool Publish(const std::string& target, mode_t mode) {
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) return false;
    if (hidden.empty()) {
      if (linkat(AT_FDCWD, writeTo.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
      if (errno != EEXIST) return false;
      // An older file stands there: a name beside it, then the one rename
      // that replaces it whole. The name is held only between these two
      // calls, with every signal that could stop us held back meanwhile.
      sigset_t all, before;
      sigfillset(&all);
      sigprocmask(SIG_BLOCK, &all, &before);
      const bool replaced = LinkBeside(target) && Rename(target);
      const int problem = errno;
      sigprocmask(SIG_SETMASK, &before, nullptr);
      errno = problem;
      return replaced;
    }
    return Rename(target);
  }

 private:
  bool Rename(const std::string& target) {
    if (rename(hidden.c_str(), target.c_str()) != 0) return false;
    hidden.clear();
    return true;
  }

  bool LinkBeside(const std::string& target) {
    const std::string base = DirectoryOf(target) + "/." + NameOf(target) + ".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      const std::string name =
          base + std::to_string(getpid()) + "-" +
          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000 + attempt);
      if (linkat(AT_FDCWD, writeTo.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        hidden = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
};

// Ends the program by the signal that asked it to stop, if one did, with
// the half-made file taken away first.
void StopIfAsked(TemporaryFile& temporary) {
  if (gStopSignal == 0) return;
  if (!temporary.hidden.empty()) unlink(temporary.hidden.c_str());
  temporary.hidden.clear();
  signal(gStopSignal, SIG_DFL);
  raise(gStopSignal);
}

// What a file made now gets from the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int Run(int argc, char** argv) {
  std::string answer = "y";
  std::string path;
  VideoShape shape = VideoShape::FourByThree;
  std::string shapeOption;
  int framesPerSecond = kVideoFramesPerSecond;
  bool optionsEnded = false;
  CardOptions card;
  std::string problem;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option's value, given after "=" or as the next argument.
    auto value = [&](const std::string& option, std::string& out) {
      if (arg.size() > option.size()) {
        out = arg.substr(option.size() + 1);
        return true;
      }
      if (i + 1 == argc) return false;
      out = argv[++i];
      return true;
    };
    auto is = [&](const std::string& option) { return arg == option || arg.rfind(option + "=", 0) == 0; };
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      return Print(kUsage, "help");
    } else if (!optionsEnded && arg == "--version") {
      return Print(kVersion, "version");
    } else if (!optionsEnded && (arg == "--exact-dots" || arg == "--square-dots")) {
      if (!shapeOption.empty() && shapeOption != arg) {
        return Fail(kExitUsage, shapeOption + " and " + arg + ": one shape at a time");
      }
      shapeOption = arg;
      shape = arg == "--exact-dots" ? VideoShape::ExactDots : VideoShape::SquareDots;
    } else if (!optionsEnded && arg == "--square-pixels") {
      return Fail(kExitUsage,
                  "--square-pixels is gone: square pixels at 4:3 are now the default; "
                  "--square-dots makes the 9:5 picture it made");
    } else if (!optionsEnded && is("--answer")) {
      if (!value("--answer", answer)) return Fail(kExitUsage, "--answer needs a value, such as --answer n");
    } else if (const CardOption taken = optionsEnded ? CardOption::NotOurs : TakeCardOption(argc, argv, i, card, problem);
               taken != CardOption::NotOurs) {
      if (taken == CardOption::MissingValue) return Fail(kExitUsage, problem);
    } else if (!optionsEnded && is("--fps")) {
      std::string rate;
      if (!value("--fps", rate)) return Fail(kExitUsage, "--fps needs a value, such as --fps 30");
      framesPerSecond = 0;
      for (int allowed : kVideoFrameRates) {
        if (rate == std::to_string(allowed)) framesPerSecond = allowed;
      }
      if (framesPerSecond == 0) return Fail(kExitUsage, "--fps takes 60 or 30, not " + Quoted(rate));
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
  options.shape = shape;
  options.framesPerSecond = framesPerSecond;

  const auto cannotWrite = [&path](const std::string& why) {
    return Fail(kExitCannotWrite, "cannot write " + Quoted(path) + ": " + why);
  };
  const std::string target = FollowLinks(path);
  if (target.empty()) return cannotWrite(std::strerror(errno));
  mode_t mode = NewFileMode();
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return cannotWrite("it is a directory");
    // Renaming over a device or a pipe would replace it, not write to it.
    if (!S_ISREG(existing.st_mode)) return cannotWrite("it is not a regular file");
    mode = existing.st_mode & 07777;
  }

  // Stopped by the user: the half-made file goes, then the signal ends us.
  // Caught before that file exists, so that no moment is left uncovered.
  struct sigaction stop {};
  stop.sa_handler = NoteStop;
  sigemptyset(&stop.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &stop, nullptr);
  // A file size limit is then a failed write, said as such, not a crash.
  signal(SIGXFSZ, SIG_IGN);

  TemporaryFile temporary;
  if (!temporary.Open(DirectoryOf(target), NameOf(target))) return cannotWrite(std::strerror(errno));

  const CardWords cardWords = MakeCardWords(card.to, card.from, card.say);
  for (const std::string& note : CardNotes(card, cardWords)) std::fprintf(stderr, "frostwhim-video: %s\n", note.c_str());
  const ShowOutline outline = OutlineShow(answer, framesPerSecond, cardWords);
  options.cover = outline.cover;
  const bool showProgress = isatty(STDERR_FILENO) == 1;
  ProgressBar bar(outline.frames, path);
  if (showProgress) {
    struct sigaction resize {};
    resize.sa_handler = NoteResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, nullptr);
    options.progress = [&bar](std::int64_t frames) { bar.Show(frames); };
  }
  options.stopAsked = [] { return gStopSignal != 0; };

  try {
    VideoEncoder encoder(temporary.writeTo, options);
    VideoConsole console(encoder, answer, framesPerSecond);
    RunShowAfterCard(console, cardWords, HoldCardInVideo);
    console.Finish();
    encoder.Finish();
  } catch (const std::exception& failure) {
    // A VideoError says what went wrong with the file; anything else (memory)
    // is as much a failure to write it.
    if (showProgress) bar.Clear();
    StopIfAsked(temporary);
    return cannotWrite(failure.what());
  }
  if (showProgress) bar.Clear();
  // Ctrl-C while the file was being finished: it is not wanted either.
  StopIfAsked(temporary);
  // A stop from here on comes too late: the file is whole, and takes its name.
  if (!temporary.Publish(target, mode)) return cannotWrite(std::strerror(errno));
  if (showProgress) {
    struct stat written {};
    stat(target.c_str(), &written);
    std::fprintf(stderr, "frostwhim-video: wrote %s (%.1f MB)\n", Printable(path).c_str(), written.st_size / 1e6);
  }
  return kExitWritten;
}

}  // namespace
}  // namespace frostwhim

int main(int argc, char** argv) { return frostwhim::Run(argc, argv); }
