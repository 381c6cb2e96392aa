// The maker's command line read on its own: the forms an option's value
// may take, where a file name that looks like an option goes, which of
// several says what, and the mistakes only the whole line can show.
#include "video/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frostwhim {
namespace {

TEST(VideoCommandLine, ValuesFileNamesAndRepeatsAreTakenAsAUserMeansThem) {
  struct Case {
    std::vector<std::string> args;
    std::string answer, path;
    VideoFormat format;
    VideoShape shape;
    int framesPerSecond;
  };
  const std::vector<Case> cases = {
      {{}, "y", "frostwhim.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      {{"--answer=n", "--fps=30", "greeting.webm"}, "n", "greeting.webm", VideoFormat::WebM, VideoShape::FourByThree, 30},
      {{"greeting.mp4", "--fps", "30", "--answer", "no"}, "no", "greeting.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 30},
      // A value is the next argument, whatever it looks like.
      {{"--answer", "--fps"}, "--fps", "frostwhim.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      {{"--answer=--x=y"}, "--x=y", "frostwhim.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      // After "--" even a name that starts with "-" is a file.
      {{"--", "-greeting.mp4"}, "y", "-greeting.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      {{"--", "--fps.mp4"}, "y", "--fps.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      // The last answer counts, and only it is checked.
      {{"--answer", "", "--answer", "n"}, "n", "frostwhim.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      {{"--fps", "30", "--fps", "60"}, "y", "frostwhim.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      // One shape given twice is still one shape.
      {{"--exact-dots", "--exact-dots"}, "y", "frostwhim.mp4", VideoFormat::Mp4, VideoShape::ExactDots, 60},
      {{"--square-dots", "a.WebM"}, "y", "a.WebM", VideoFormat::WebM, VideoShape::SquareDots, 60},
      {{"CLIP.MP4"}, "y", "CLIP.MP4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
      {{"dir.webm/clip.mp4"}, "y", "dir.webm/clip.mp4", VideoFormat::Mp4, VideoShape::FourByThree, 60},
  };
  for (const Case& c : cases) {
    const std::string line = ::testing::PrintToString(c.args);
    const CommandLine read = ReadCommandLine(c.args);
    ASSERT_EQ(read.asked, Asked::Video) << line << ": " << read.mistake;
    EXPECT_EQ(read.answer, c.answer) << line;
    EXPECT_EQ(read.path, c.path) << line;
    EXPECT_EQ(read.format, c.format) << line;
    EXPECT_EQ(read.shape, c.shape) << line;
    EXPECT_EQ(read.framesPerSecond, c.framesPerSecond) << line;
  }
}

TEST(VideoCommandLine, TheFirstMistakeOrRequestForHelpIsWhatIsTold) {
  struct Case {
    std::vector<std::string> args;
    Asked asked;
    std::string says;  // in the mistake
  };
  const std::vector<Case> cases = {
      {{"--help"}, Asked::Help, ""},
      {{"x.avi", "-h"}, Asked::Help, ""},
      {{"--version", "--fast"}, Asked::Version, ""},
      // The answer and the ending are checked only once the whole line is read.
      {{"--answer", "", "--help"}, Asked::Help, ""},
      {{"--fast", "--help"}, Asked::Mistake, "unknown option --fast"},
      {{"--fps", "25", "--fast"}, Asked::Mistake, "--fps takes 60 or 30, not \"25\""},
      {{"--help=me"}, Asked::Mistake, "unknown option --help=me"},
      {{"--answers", "n"}, Asked::Mistake, "unknown option --answers"},
      {{"--fps="}, Asked::Mistake, "--fps takes 60 or 30, not \"\""},
      {{"--answer="}, Asked::Mistake, "--answer needs at least one character"},
      {{"--square-dots", "--exact-dots"}, Asked::Mistake, "--square-dots and --exact-dots: one shape at a time"},
      {{"a.mp4", ""}, Asked::Mistake, "the file name is empty"},
      {{"--", "a.mp4", "b.mp4"}, Asked::Mistake, "one file at a time: \"a.mp4\" and \"b.mp4\""},
      {{"-"}, Asked::Mistake, "cannot tell the format of \"-\""},
      {{".mp4.gz"}, Asked::Mistake, "name it .mp4 or .webm"},
      // The answer's characters, not its bytes, are counted.
      {{"--answer", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}, Asked::Video, ""},
      {{"--answer", "y\x7f"}, Asked::Mistake, "printable characters only"},
  };
  for (const Case& c : cases) {
    const std::string line = ::testing::PrintToString(c.args);
    const CommandLine read = ReadCommandLine(c.args);
    EXPECT_EQ(read.asked, c.asked) << line << ": " << read.mistake;
    if (c.asked == Asked::Mistake) {
      EXPECT_NE(read.mistake.find(c.says), std::string::npos) << line << ": " << read.mistake;
    } else {
      EXPECT_EQ(read.mistake, "") << line;
    }
  }
}

}  // namespace
}  // namespace frostwhim
