// The file the maker replaces, without making a video: where a name leads
// through its links, what may not be replaced, and a temporary file that
// takes the name whole (with the old mode) or leaves nothing.
#include "video/replaced_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace frostwhim {
namespace {

// A fresh directory with the umask 027, both put back afterwards.
class VideoReplacedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::TempDir() + "/frostwhim-replaced-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir = name;
    oldMask = umask(027);
  }
  void TearDown() override {
    umask(oldMask);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string At(const std::string& name) const { return dir + "/" + name; }
  void Write(const std::string& name, const std::string& text, mode_t mode) const {
    std::ofstream(At(name)) << text;
    chmod(At(name).c_str(), mode);
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(d);
    }
    return names;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string dir;
  mode_t oldMask = 0;
};

TEST_F(VideoReplacedFile, ANameLeadsThroughItsLinksToAFileThatMayBeReplaced) {
  Write("old.mp4", "old", 0604);
  mkdir(At("sub").c_str(), 0755);
  mkdir(At("taken.mp4").c_str(), 0755);
  mkfifo(At("pipe.mp4").c_str(), 0644);
  Write("sub/c.mp4", "old", 0660);
  // Each relative link is read from its own directory.
  symlink("sub/b.mp4", At("a.mp4").c_str());
  symlink("c.mp4", At("sub/b.mp4").c_str());
  symlink((dir + "/old.mp4").c_str(), At("absolute.mp4").c_str());
  symlink("sub/nothing-yet.mp4", At("dangling.mp4").c_str());
  symlink("loop2.mp4", At("loop1.mp4").c_str());
  symlink("loop1.mp4", At("loop2.mp4").c_str());
  struct Case {
    const char* name;
    std::string path;  // where it leads
    bool replacing;
    mode_t mode;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"new.mp4", At("new.mp4"), false, 0640, ""},
      {"old.mp4", At("old.mp4"), true, 0604, ""},
      {"a.mp4", At("sub/c.mp4"), true, 0660, ""},
      {"absolute.mp4", At("old.mp4"), true, 0604, ""},
      {"dangling.mp4", At("sub/nothing-yet.mp4"), false, 0640, ""},
      {"taken.mp4", At("taken.mp4"), false, 0640, "it is a directory"},
      {"pipe.mp4", At("pipe.mp4"), false, 0640, "it is not a regular file"},
      {"loop1.mp4", "", false, 0, std::strerror(ELOOP)},
  };
  for (const Case& c : cases) {
    const Target target = TargetOf(At(c.name));
    EXPECT_EQ(target.problem, c.problem) << c.name;
    if (!c.problem.empty() && c.path.empty()) continue;
    EXPECT_EQ(target.path, c.path) << c.name;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(target.kept.replacing, c.replacing) << c.name;
    EXPECT_EQ(target.kept.mode, c.mode) << c.name << std::oct << ": " << target.kept.mode;
  }
}

TEST_F(VideoReplacedFile, TheNewFileTakesTheNameWholeWithTheOldModeOrLeavesNothing) {
  struct Case {
    const char* what;
    bool old;  // an old file stands there, 0604
    bool published;
    // Afterwards: what the name holds, and its mode.
    const char* holds;
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {"replacing a file", true, true, "new", 0604},
      {"a new name", false, true, "new", 0640},
      {"given up over a file", true, false, "old", 0604},
      {"given up under a new name", false, false, nullptr, 0},
  };
  for (const Case& c : cases) {
    if (c.old) Write("clip.mp4", "old", 0604);
    {
      const Target target = TargetOf(At("clip.mp4"));
      ASSERT_EQ(target.problem, "") << c.what;
      TemporaryFile temporary;
      ASSERT_TRUE(OpenBeside(temporary, target.path)) << c.what << ": " << std::strerror(errno);
      std::ofstream(temporary.writeTo) << "new";
      // Being made, it has no name but a hidden one.
      for (const std::string& name : Names()) {
        EXPECT_TRUE(name == "clip.mp4" || name.rfind(".clip.mp4.", 0) == 0) << c.what << ": " << name;
      }
      if (c.published) {
        ASSERT_TRUE(Publish(temporary, target)) << c.what << ": " << std::strerror(errno);
      }
    }
    if (c.holds == nullptr) {
      EXPECT_EQ(Names(), std::set<std::string>{}) << c.what;
      continue;
    }
    EXPECT_EQ(Names(), std::set<std::string>{"clip.mp4"}) << c.what;
    EXPECT_EQ(Contents(At("clip.mp4")), c.holds) << c.what;
    struct stat about {};
    ASSERT_EQ(stat(At("clip.mp4").c_str(), &about), 0) << c.what;
    EXPECT_EQ(about.st_mode & 07777, c.mode) << c.what << std::oct << ": " << (about.st_mode & 07777);
    unlink(At("clip.mp4").c_str());
  }
}

}  // namespace
}  // namespace frostwhim
