// frostwhim-video as a user runs it: help and version (and a failed write
// of them), a table of bad names, paths, options and answers, a disk that
// fills up, every way it can be stopped, the mode, owner, group and links of
// the file it replaces, and the progress bar on a terminal that changes its width.
// FROSTWHIM_VIDEO_PROGRAM names the program, FROSTWHIM_FULL_DISK the library
// that fills the disk, FROSTWHIM_NO_UNNAMED_FILES the one whose file system
// makes no unnamed files, FROSTWHIM_SCRATCH where the tests make their files
// (a tmpfs), FROSTWHIM_VIDEO_UNNAMED whether the program makes its file
// unnamed (Linux) or as a hidden file (the portable build).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}
const std::string kProgram = Env("FROSTWHIM_VIDEO_PROGRAM");
const bool kUnnamed = Env("FROSTWHIM_VIDEO_UNNAMED", "1") == "1";

// A fresh directory for one test, removed with what is in it.
struct Scratch {
  std::string path;
  Scratch() {
    std::string root = Env("FROSTWHIM_SCRATCH", ::testing::TempDir().c_str());
    if (root.back() != '/') root += '/';
    std::string name = root + "frostwhim-video-XXXXXX";
    path = mkdtemp(name.data());
  }
  ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::set<std::string> Names(const std::string& sub = "") const {
    std::set<std::string> names;
    if (DIR* dir = opendir((path + sub).c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(dir);
    }
    return names;
  }
};

struct Result {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  return text;
}

struct Child {
  std::vector<std::string> env;
  int umask = -1;  // as it is
  // Run as this user, in these groups (the first its own); -1: as the test.
  long user = -1;
  std::vector<gid_t> groups;
  std::string program = kProgram;  // the program to run

  static Child WithEnv(std::vector<std::string> settings) {
    Child child;
    child.env = std::move(settings);
    return child;
  }
  static Child WithUmask(int mask) {
    Child child;
    child.umask = mask;
    return child;
  }
  static Child AsUser(long user, std::vector<gid_t> groups, std::string program = kProgram) {
    Child child;
    child.user = user;
    child.groups = std::move(groups);
    child.program = std::move(program);
    return child;
  }
};

// Runs the program in `directory` with `args`; no core file from a stop
// that would leave one.
pid_t Start(const std::string& directory, const std::vector<std::string>& args, const Child& child, int out, int err) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (child.umask >= 0) umask(static_cast<mode_t>(child.umask));
    if (child.user >= 0 && (setgroups(child.groups.size(), child.groups.data()) != 0 ||
                            setgid(child.groups.at(0)) != 0 || setuid(static_cast<uid_t>(child.user)) != 0)) {
      _exit(126);
    }
    for (const std::string& setting : child.env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv{const_cast<char*>(child.program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(child.program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

Result RunProgram(const std::string& directory, const std::vector<std::string>& args, const Child& child = {}) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = Start(directory, args, child, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  Result result;
  // The error text is short; read the output first, then it.
  result.out = ReadAll(out[0]);
  result.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

int ExitCode(const Result& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(VideoProgram, HelpAndVersion) {
  Scratch scratch;
  for (const char* option : {"--help", "-h"}) {
    const Result help = RunProgram(scratch.path, {option});
    EXPECT_EQ(ExitCode(help), 0) << option;
    EXPECT_NE(help.out.find("Usage: frostwhim-video"), std::string::npos) << option;
    for (const char* mentioned : {"--answer", "--fps", "--exact-dots", "--square-dots", "1440 x 1080"}) {
      EXPECT_NE(help.out.find(mentioned), std::string::npos) << option << " says nothing of " << mentioned;
    }
  }
  const Result version = RunProgram(scratch.path, {"--version"});
  EXPECT_EQ(ExitCode(version), 0);
  EXPECT_NE(version.out.find("frostwhim-video 1."), std::string::npos);
  EXPECT_NE(version.out.find("Creative Commons\nAttribution-ShareAlike 4.0"), std::string::npos) << version.out;
  // Written where nothing can be written: a failure, said on stderr.
  for (const char* option : {"--help", "--version"}) {
    int full = open("/dev/full", O_WRONLY);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = Start(scratch.path, {option}, {}, full, err[1]);
    close(full);
    close(err[1]);
    const std::string said = ReadAll(err[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << option << ": " << status;
    EXPECT_NE(said.find("No space left on device"), std::string::npos) << option << ": " << said;
  }
  EXPECT_TRUE(scratch.Names().empty());
}

TEST(VideoProgram, BadNamesPathsOptionsAndAnswersAreRefusedAndLeaveNothing) {
  Scratch scratch;
  const std::string d = scratch.path;
  mkdir((d + "/taken.mp4").c_str(), 0755);
  std::ofstream(d + "/plain") << "a file";
  mkfifo((d + "/pipe.mp4").c_str(), 0644);
  symlink("loop2.mp4", (d + "/loop1.mp4").c_str());
  symlink("loop1.mp4", (d + "/loop2.mp4").c_str());
  symlink("taken.mp4", (d + "/to-a-directory.mp4").c_str());
  const std::set<std::string> before = scratch.Names();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a missing directory", {d + "/nowhere/x.mp4"}, 1, "No such file or directory"},
      {"a directory of that name", {d + "/taken.mp4"}, 1, "it is a directory"},
      {"a link to a directory", {d + "/to-a-directory.mp4"}, 1, "it is a directory"},
      {"a pipe of that name", {d + "/pipe.mp4"}, 1, "it is not a regular file"},
      {"a loop of links", {d + "/loop1.mp4"}, 1, "Too many levels of symbolic links"},
      {"a file where a directory should be", {d + "/plain/x.mp4"}, 1, "Not a directory"},
      {"a name too long", {d + "/" + std::string(300, 'a') + ".mp4"}, 1, "File name too long"},
      {"an unknown ending", {d + "/x.avi"}, 2, "name it .mp4 or .webm"},
      {"no ending", {d + "/x"}, 2, "name it .mp4 or .webm"},
      {"the ending inside the name", {d + "/x.mp4.part"}, 2, "name it .mp4 or .webm"},
      {"an empty name", {""}, 2, "the file name is empty"},
      {"two names", {"a.mp4", "b.mp4"}, 2, "one file at a time"},
      {"an unknown option", {"--fast"}, 2, "unknown option --fast"},
      {"the old name of the square dots", {"--square-pixels"}, 2, "--square-dots"},
      {"two shapes", {"--exact-dots", "--square-dots"}, 2, "one shape at a time"},
      {"a rate it does not make", {"--fps", "25"}, 2, "--fps takes 60 or 30"},
      {"--fps without its value", {"--fps"}, 2, "--fps needs a value"},
      {"--answer without its value", {"--answer"}, 2, "--answer needs a value"},
      {"an empty answer", {"--answer", ""}, 2, "at least one character"},
      {"a control character in the answer", {"--answer", "y\n"}, 2, "printable characters only"},
      {"an answer too long", {"--answer", std::string(21, 'y')}, 2, "at most 20 characters"},
      // What the user gave is shown as the progress line shows a name: no
      // escape sequence reaches the terminal.
      {"a clear in a missing directory's name", {d + "/no\033[2Jwhere/x.mp4"}, 1, "no?[2Jwhere/x.mp4\": No such"},
      {"a window title in an unknown ending", {"\033]0;owned\007.avi"}, 2, "\"?]0;owned?.avi\""},
      {"a colour in an unknown option", {"--\033[31mred"}, 2, "unknown option --?[31mred"},
      {"an escape in the rate", {"--fps", "3\0330"}, 2, "not \"3?0\""},
      {"a line end in the second name", {"a.mp4", "b\nc.mp4"}, 2, "\"a.mp4\" and \"b?c.mp4\""},
      {"a C1 control in a name under a file", {d + "/plain/\xc2\x9b" "2J.mp4"}, 1, "/plain/?2J.mp4\": Not a"},
  };
  for (const Case& c : cases) {
    const Result r = RunProgram(scratch.path, c.args);
    EXPECT_EQ(ExitCode(r), c.exitCode) << c.what;
    EXPECT_NE(r.err.find(std::string("frostwhim-video: ") + (c.exitCode == 1 ? "cannot write" : "")), std::string::npos)
        << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.what;
    ASSERT_FALSE(r.err.empty()) << c.what;
    EXPECT_EQ(r.err.find_first_of("\x1b\x07\r\b\x7f"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line, " << r.err;
    EXPECT_EQ(scratch.Names(), before) << c.what << " left a file behind";
  }
}

TEST(VideoProgram, AFullDiskLeavesTheOldFileAndNoHalfWrittenOne) {
  Scratch scratch;
  std::ofstream(scratch.path + "/greeting.mp4") << "the old greeting";
  const Result r = RunProgram(scratch.path, {"--answer", "n", "greeting.mp4"},
                              Child::WithEnv({"LD_PRELOAD=" + Env("FROSTWHIM_FULL_DISK"), "FROSTWHIM_FULL_AFTER=200000"}));
  EXPECT_EQ(ExitCode(r), 1);
  EXPECT_NE(r.err.find("frostwhim-video: cannot write \"greeting.mp4\": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(scratch.Names(), std::set<std::string>{"greeting.mp4"});
  EXPECT_EQ(Contents(scratch.path + "/greeting.mp4"), "the old greeting");
}

// Whether `pid` has a file of `directory` open with something in it: the
// video being made, named or not.
bool WritingInto(pid_t pid, const std::string& directory) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool writing = false;
  while (const dirent* entry = readdir(dir)) {
    char target[4096];
    const std::string link = fds + "/" + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    struct stat about {};
    if (std::string(target, length).rfind(directory + "/", 0) == 0 && stat(link.c_str(), &about) == 0 &&
        S_ISREG(about.st_mode) && about.st_size > 0) {
      writing = true;
    }
  }
  closedir(dir);
  return writing;
}

TEST(VideoProgram, HoweverItIsStoppedNoHalfMadeFileIsLeft) {
  // Every stop a user or the system can send, on the file system as it is
  // and, on Linux, on one that makes no unnamed files (where the program
  // falls back on a hidden file). SIGKILL cannot be caught: only a file
  // that has no name until it is complete leaves nothing; a hidden one
  // stays, under the name the manual page gives.
  struct FileSystem {
    const char* what;
    std::vector<std::string> env;
    bool unnamed;
  };
  std::vector<FileSystem> fileSystems = {{"as it is", {}, kUnnamed}};
  if (kUnnamed) {
    fileSystems.push_back({"without unnamed files", {"LD_PRELOAD=" + Env("FROSTWHIM_NO_UNNAMED_FILES")}, false});
  }
  for (const FileSystem& fs : fileSystems) {
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
      const std::string what = std::string(fs.what) + ", " + strsignal(stop);
      Scratch scratch;
      std::ofstream(scratch.path + "/stopped.mp4") << "the old greeting";
      const int devNull = open("/dev/null", O_WRONLY);
      const pid_t pid = Start(scratch.path, {"--answer", "n", "stopped.mp4"}, Child::WithEnv(fs.env), devNull, devNull);
      close(devNull);
      // Wait until the file is being written (a condition, not a time).
      for (int i = 0; i < 4000 && !WritingInto(pid, scratch.path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_TRUE(WritingInto(pid, scratch.path)) << what;
      // Being made, it has no name where it can be unnamed; else a hidden one.
      EXPECT_EQ(scratch.Names().size(), fs.unnamed ? 1u : 2u) << what;
      kill(pid, stop);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << what << ": " << status;
      std::set<std::string> left = scratch.Names();
      EXPECT_EQ(left.erase("stopped.mp4"), 1u) << what;
      if (stop == SIGKILL && !fs.unnamed) {
        ASSERT_EQ(left.size(), 1u) << what;
        const std::string hidden = *left.begin();
        EXPECT_EQ(hidden.rfind(".stopped.mp4.", 0), 0u) << what << ": " << hidden;
        EXPECT_EQ(hidden.size(), std::string(".stopped.mp4.XXXXXX").size()) << what << ": " << hidden;
      } else {
        EXPECT_TRUE(left.empty()) << what << " left " << *left.begin();
      }
      EXPECT_EQ(Contents(scratch.path + "/stopped.mp4"), "the old greeting") << what;
    }
  }
}

TEST(VideoProgram, TheFileItReplacesKeepsItsModeAndALinkIsFollowedToItsFile) {
  Scratch scratch;
  const std::string d = scratch.path;
  mkdir((d + "/kept").c_str(), 0755);
  auto old = [&](const std::string& name, mode_t mode) {
    std::ofstream(d + "/" + name) << "the old greeting";
    chmod((d + "/" + name).c_str(), mode);
  };
  old("private.mp4", 0600);
  old("kept/shared.mp4", 0664);
  symlink("kept/shared.mp4", (d + "/link.mp4").c_str());
  symlink("kept/new.mp4", (d + "/dangling.mp4").c_str());
  struct Case {
    const char* asked;    // the name given
    const char* written;  // where the video is then
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {"private.mp4", "private.mp4", 0600},        // a private file stays private
      {"fresh.mp4", "fresh.mp4", 0640},            // a new one as the umask says
      {"link.mp4", "kept/shared.mp4", 0664},       // the link stays, its file is replaced
      {"dangling.mp4", "kept/new.mp4", 0640},      // a link to nothing yet: its file is made
  };
  // All at once: each is a whole show.
  std::vector<pid_t> running;
  const int devNull = open("/dev/null", O_WRONLY);
  for (const Case& c : cases) {
    running.push_back(Start(d, {"--answer", "n", "--fps", "30", c.asked}, Child::WithUmask(027), devNull, devNull));
  }
  close(devNull);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    int status = 0;
    waitpid(running[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cases[i].asked;
    struct stat written {};
    ASSERT_EQ(stat((d + "/" + cases[i].written).c_str(), &written), 0) << cases[i].asked;
    EXPECT_EQ(written.st_mode & 07777, cases[i].mode) << cases[i].asked;
    EXPECT_GT(written.st_size, 100000) << cases[i].asked;
  }
  struct stat link {};
  ASSERT_EQ(lstat((d + "/link.mp4").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(lstat((d + "/dangling.mp4").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(scratch.Names(), (std::set<std::string>{"dangling.mp4", "fresh.mp4", "kept", "link.mp4", "private.mp4"}));
  EXPECT_EQ(scratch.Names("/kept"), (std::set<std::string>{"new.mp4", "shared.mp4"}));
}

TEST(VideoProgram, TheFileItReplacesKeepsItsOwnerAndGroupWhereItMay) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make the files of other users this needs";
  Scratch scratch;
  // Others make their files in it too.
  chmod(scratch.path.c_str(), 0777);
  // and run a copy of the program from a folder open to all: the build may
  // be where only root can reach it (a checkout in root's home).
  Scratch bin;
  chmod(bin.path.c_str(), 0755);
  const std::string program = bin.path + "/frostwhim-video";
  {
    std::ifstream from(kProgram, std::ios::binary);
    std::ofstream(program, std::ios::binary) << from.rdbuf();
  }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  constexpr uid_t kOwner = 23456, kUser = 12345;
  constexpr gid_t kOwnersGroup = 23456, kUsersGroup = 12345, kShared = 34567;
  struct Case {
    const char* what;
    long runAs;  // -1: root
    std::vector<gid_t> groups;
    mode_t mode;  // the old file's
    uid_t owner;
    gid_t group;
    // What the new file gets.
    uid_t wantOwner;
    gid_t wantGroup;
    mode_t wantMode;
  };
  const std::vector<Case> cases = {
      {"root replacing a user's file", -1, {}, 0640, kOwner, kOwnersGroup, kOwner, kOwnersGroup, 0640},
      {"root replacing a set-id file", -1, {}, 06750, kOwner, kShared, kOwner, kShared, 06750},
      {"a user in the file's group", kUser, {kUsersGroup, kShared}, 0664, kOwner, kShared, kUser, kShared, 0664},
      {"a user in none of its groups", kUser, {kUsersGroup}, 0666, kOwner, kOwnersGroup, kUser, kUsersGroup, 0666},
      // A set-user bit only for the owner it was set for; the group's bit
      // only where the group stays.
      {"a user keeping the group of a set-id file", kUser, {kUsersGroup, kShared}, 06664, kOwner, kShared, kUser,
       kShared, 02664},
      {"a user keeping neither", kUser, {kUsersGroup}, 06666, kOwner, kOwnersGroup, kUser, kUsersGroup, 0666},
  };
  std::vector<pid_t> running;
  const int devNull = open("/dev/null", O_WRONLY);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = scratch.path + "/" + std::to_string(i) + ".mp4";
    std::ofstream(name) << "the old greeting";
    ASSERT_EQ(chown(name.c_str(), c.owner, c.group), 0) << c.what;
    ASSERT_EQ(chmod(name.c_str(), c.mode), 0) << c.what;
    running.push_back(
        Start(scratch.path, {"--answer", "n", "--fps", "30", name}, Child::AsUser(c.runAs, c.groups, program), devNull,
              devNull));
  }
  close(devNull);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    int status = 0;
    waitpid(running[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": " << status;
    struct stat written {};
    ASSERT_EQ(stat((scratch.path + "/" + std::to_string(i) + ".mp4").c_str(), &written), 0) << c.what;
    EXPECT_GT(written.st_size, 100000) << c.what;
    EXPECT_EQ(written.st_uid, c.wantOwner) << c.what;
    EXPECT_EQ(written.st_gid, c.wantGroup) << c.what;
    EXPECT_EQ(written.st_mode & 07777, c.wantMode) << c.what << std::oct << ": " << (written.st_mode & 07777);
  }
  EXPECT_EQ(scratch.Names().size(), cases.size()) << "a file was left beside them";
}

// The lines a terminal was sent, each redraw ("\r") a line of its own, the
// clears taken out.
std::vector<std::string> Lines(const std::string& shown) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown.compare(i, 3, "\033[K") == 0 || shown.compare(i, 3, "\033[J") == 0) {
      i += 2;
    } else if (shown[i] == '\r' || shown[i] == '\n') {
      if (!lines.back().empty()) lines.emplace_back();
    } else {
      lines.back() += shown[i];
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(VideoProgram, OnATerminalAProgressBarThatFitsItsWidthAndByDefaultFrostwhimMp4) {
  Scratch scratch;
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(scratch.path.c_str()) != 0) _exit(127);
    execl(kProgram.c_str(), kProgram.c_str(), "--answer", "n", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  std::size_t narrowFrom = std::string::npos;  // where the terminal was made narrower
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, got);
    // Once the bar is under way, the terminal is made 40 columns wide.
    if (narrowFrom == std::string::npos && shown.find("%") != std::string::npos) {
      size.ws_col = 40;
      ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
      narrowFrom = shown.size();
    }
  }
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  ASSERT_NE(narrowFrom, std::string::npos) << shown;
  const std::vector<std::string> wide = Lines(shown.substr(0, narrowFrom));
  const std::vector<std::string> narrow = Lines(shown.substr(narrowFrom));
  // At 80 columns: the whole bar, in 79 of them (a line in the last column
  // wraps on some terminals).
  bool whole = false;
  for (const std::string& line : wide) {
    EXPECT_LE(line.size(), 79u) << line;
    whole = whole || line.rfind("frostwhim-video: making frostwhim.mp4 [", 0) == 0;
  }
  EXPECT_TRUE(whole) << shown;
  // After the resize, once redrawn, every bar fits 40 columns to the end;
  // the last line says what was written.
  std::size_t redrawn = 0;
  while (redrawn < narrow.size() && !(narrow[redrawn].size() <= 39 && narrow[redrawn].find('%') != std::string::npos)) {
    ++redrawn;
  }
  ASSERT_LT(redrawn, narrow.size()) << "never redrawn for 40 columns: " << shown.substr(narrowFrom);
  EXPECT_LE(redrawn, 3u) << "redrawn only after " << redrawn << " lines";
  ASSERT_GE(narrow.size(), 2u);
  for (std::size_t i = redrawn; i + 1 < narrow.size(); ++i) EXPECT_LE(narrow[i].size(), 39u) << narrow[i];
  EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
  EXPECT_NE(narrow.back().find("frostwhim-video: wrote frostwhim.mp4"), std::string::npos) << shown;
  EXPECT_EQ(scratch.Names(), std::set<std::string>{"frostwhim.mp4"});
}

// The card's options: a missing value is a mistake on the command line;
// words the card cannot show whole still make the video, and stderr says
// what the card shows instead.
TEST(VideoProgram, CardOptionsTakeAValueAndWhatTheCardCannotShowIsSaid) {
  Scratch scratch;
  for (const char* option : {"--to", "--from", "--say"}) {
    const Result r = RunProgram(scratch.path, {"x.mp4", option});
    EXPECT_EQ(ExitCode(r), 2) << option;
    EXPECT_NE(r.err.find(std::string("frostwhim-video: ") + option + " needs a value"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(scratch.Names().empty());
  const Result r = RunProgram(scratch.path, {"--to=Aunt Margaret and Uncle Bartholomew", "--from", "Bob \xF0\x9F\x8E\x84",
                                             "--say", "Hi\x1B[2J", "card.mp4"});
  EXPECT_EQ(ExitCode(r), 0) << r.err;
  EXPECT_NE(r.err.find("--to does not fit on the card; it shows \"Aunt Margaret and Uncle\""), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--from has characters the PC's screen lacks; the card shows \"Bob ?\""), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("--say"), std::string::npos) << "a control character is dropped without a word: " << r.err;
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
  EXPECT_EQ(scratch.Names(), std::set<std::string>{"card.mp4"});
}

}  // namespace

namespace {

// A shell command's output.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

TEST(VideoProgram, InTmuxNarrowedTheBarLeavesNoPieceOfItselfBehind) {
  // tmux re-wraps its lines when it narrows: the bar's one line at 80
  // columns becomes two rows at 40, and a redraw that clears only the row
  // the cursor is on leaves the other.
  if (std::system("command -v tmux > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  Scratch scratch;
  const std::string tmux = "tmux -S '" + scratch.path + "/tmux' -f /dev/null";
  // The pane's shell: a line, the program, how it ended; then it waits.
  std::ofstream(scratch.path + "/run") << "cd '" << scratch.path << "' && echo 'the line before' && '" << kProgram
                                       << "' --answer n greeting.mp4; echo \"exit $?\"; exec cat\n";
  ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 12 sh '" + scratch.path + "/run'").c_str()), 0);
  // The pane as it shows, with what scrolled off its top.
  const auto pane = [&] { return Rows(Output(tmux + " capture-pane -p -S - 2> /dev/null")); };
  const auto waitFor = [&](const std::function<bool(const std::vector<std::string>&)>& seen) {
    for (int i = 0; i < 1500; ++i) {
      if (seen(pane())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  const auto count = [](const std::vector<std::string>& rows, const char* piece) {
    return std::count_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(piece) != r.npos; });
  };
  // The bar at 80 columns, with the name in it; then the pane narrows.
  EXPECT_TRUE(waitFor([&](const auto& rows) { return count(rows, "making greeting.mp4 [") == 1; }))
      << Output(tmux + " capture-pane -p");
  ASSERT_EQ(std::system((tmux + " resize-window -x 40 -y 12").c_str()), 0);
  // Redrawn for 40 columns, the bar alone is left of it: one row with its
  // figures, none with the name.
  const bool redrawn = waitFor([&](const auto& rows) {
    return count(rows, "making") == 0 && count(rows, "% ") == 1 && count(rows, "exit") == 0;
  });
  const bool ended = waitFor([&](const auto& rows) { return count(rows, "exit 0") == 1; });
  const std::vector<std::string> end = pane();
  std::system((tmux + " kill-server").c_str());
  std::string shown;
  for (const std::string& row : end) shown += "|" + row + "\n";
  EXPECT_TRUE(redrawn) << shown;
  ASSERT_TRUE(ended) << shown;
  // At the end: what came before, what was written, nothing of the bar.
  EXPECT_EQ(count(end, "the line before"), 1) << shown;
  EXPECT_EQ(count(end, "making"), 0) << shown;
  EXPECT_EQ(count(end, "%"), 0) << shown;
  EXPECT_EQ(count(end, "frostwhim-video: wrote"), 1) << shown;
}

}  // namespace
