// frostwhim-video as a user runs it: help and version, a table of bad
// names, paths and answers, a disk that fills up, a stop by Ctrl-C, and the
// progress bar on a terminal. FROSTWHIM_VIDEO_PROGRAM names the program,
// FROSTWHIM_FULL_DISK the library that fills the disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kProgram = std::getenv("FROSTWHIM_VIDEO_PROGRAM") ? std::getenv("FROSTWHIM_VIDEO_PROGRAM") : "";

// A fresh directory for one test, removed with what is in it.
struct Scratch {
  std::string path;
  Scratch() {
    std::string name = ::testing::TempDir() + "frostwhim-video-XXXXXX";
    path = mkdtemp(name.data());
  }
  ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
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

// Runs the program in `directory` with `args` and extra environment.
pid_t Start(const std::string& directory, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int out, int err) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(kProgram.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

Result RunProgram(const std::string& directory, const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = Start(directory, args, env, out[1], err[1]);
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

TEST(VideoProgram, HelpAndVersion) {
  Scratch scratch;
  const Result help = RunProgram(scratch.path, {"--help"});
  EXPECT_EQ(ExitCode(help), 0);
  EXPECT_NE(help.out.find("Usage: frostwhim-video"), std::string::npos);
  EXPECT_NE(help.out.find("--answer"), std::string::npos);
  const Result version = RunProgram(scratch.path, {"--version"});
  EXPECT_EQ(ExitCode(version), 0);
  EXPECT_NE(version.out.find("frostwhim-video 1."), std::string::npos);
  EXPECT_NE(version.out.find("Creative Commons\nAttribution-ShareAlike 4.0"), std::string::npos) << version.out;
  EXPECT_TRUE(scratch.Names().empty());
}

TEST(VideoProgram, BadNamesPathsAndAnswersAreRefusedAndLeaveNothing) {
  Scratch scratch;
  mkdir((scratch.path + "/taken.mp4").c_str(), 0755);
  std::ofstream(scratch.path + "/plain") << "a file";
  const std::set<std::string> before = scratch.Names();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::string d = scratch.path;
  const std::vector<Case> cases = {
      {"a missing directory", {d + "/nowhere/x.mp4"}, 1, "No such file or directory"},
      {"a directory of that name", {d + "/taken.mp4"}, 1, "it is a directory"},
      {"a file where a directory should be", {d + "/plain/x.mp4"}, 1, "Not a directory"},
      {"a name too long", {d + "/" + std::string(300, 'a') + ".mp4"}, 1, "File name too long"},
      {"an unknown ending", {d + "/x.avi"}, 2, "name it .mp4 or .webm"},
      {"no ending", {d + "/x"}, 2, "name it .mp4 or .webm"},
      {"the ending inside the name", {d + "/x.mp4.part"}, 2, "name it .mp4 or .webm"},
      {"an empty name", {""}, 2, "the file name is empty"},
      {"two names", {"a.mp4", "b.mp4"}, 2, "one file at a time"},
      {"an unknown option", {"--fast"}, 2, "unknown option --fast"},
      {"--answer without its value", {"--answer"}, 2, "--answer needs a value"},
      {"an empty answer", {"--answer", ""}, 2, "at least one character"},
      {"a control character in the answer", {"--answer", "y\n"}, 2, "printable characters only"},
      {"an answer too long", {"--answer", std::string(21, 'y')}, 2, "at most 20 characters"},
  };
  for (const Case& c : cases) {
    const Result r = RunProgram(scratch.path, c.args);
    EXPECT_EQ(ExitCode(r), c.exitCode) << c.what;
    EXPECT_NE(r.err.find(std::string("frostwhim-video: ") + (c.exitCode == 1 ? "cannot write" : "")), std::string::npos)
        << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.what;
    EXPECT_EQ(scratch.Names(), before) << c.what << " left a file behind";
  }
}

TEST(VideoProgram, AFullDiskLeavesTheOldFileAndNoHalfWrittenOne) {
  Scratch scratch;
  std::ofstream(scratch.path + "/greeting.mp4") << "the old greeting";
  const Result r = RunProgram(scratch.path, {"--answer", "n", "greeting.mp4"},
                       {"LD_PRELOAD=" + std::string(std::getenv("FROSTWHIM_FULL_DISK")), "FROSTWHIM_FULL_AFTER=200000"});
  EXPECT_EQ(ExitCode(r), 1);
  EXPECT_NE(r.err.find("frostwhim-video: cannot write \"greeting.mp4\": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(scratch.Names(), std::set<std::string>{"greeting.mp4"});
  std::ifstream in(scratch.path + "/greeting.mp4");
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "the old greeting");
}

TEST(VideoProgram, CtrlCStopsItAndTakesTheHalfMadeFileAway) {
  Scratch scratch;
  const int devNull = open("/dev/null", O_WRONLY);
  const pid_t pid = Start(scratch.path, {"--answer", "n", "stopped.webm"}, {}, devNull, devNull);
  close(devNull);
  // Wait until the file is being written (a condition, not a time).
  auto written = [&] {
    for (const std::string& name : scratch.Names()) {
      struct stat about {};
      if (stat((scratch.path + "/" + name).c_str(), &about) == 0 && about.st_size > 0) return true;
    }
    return false;
  };
  for (int i = 0; i < 4000 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(written());
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(scratch.Names().empty());
}

TEST(VideoProgram, OnATerminalAProgressBarAndByDefaultFrostwhimMp4) {
  Scratch scratch;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(scratch.path.c_str()) != 0) _exit(127);
    execl(kProgram.c_str(), kProgram.c_str(), "--answer", "n", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, got);
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("frostwhim-video: making frostwhim.mp4 ["), std::string::npos) << shown;
  EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
  EXPECT_NE(shown.find("frostwhim-video: wrote frostwhim.mp4"), std::string::npos) << shown;
  EXPECT_EQ(scratch.Names(), std::set<std::string>{"frostwhim.mp4"});
}

}  // namespace
