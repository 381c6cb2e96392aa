#include "video/options.h"

#include <string_view>
#include <utility>

namespace frostwhim {

const char kHelpText[] =
    "Usage: frostwhim-video [OPTION]... [FILE]\n"
    "Writes the whole Frostwhim show, pictures and carol, as a video file.\n"
    "\n"
    "  FILE            where to write it (default frostwhim.mp4); its ending picks\n"
    "                  the format: .mp4 (H.264 and AAC, with a cover picture) or\n"
    "                  .webm (VP9 and Opus). An existing file of that name is\n"
    "                  replaced once the new one is complete, keeping its\n"
    "                  permissions, and its owner and group where it may; a\n"
    "                  symbolic link is followed to its file.\n"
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

const char kVersionText[] =
    "frostwhim-video " FROSTWHIM_VERSION "\n"
    "The screen is drawn in the 9-dot VGA font Px437 IBM VGA 9x16 from VileR's\n"
    "Ultimate Oldschool PC Font Pack, licensed under Creative Commons\n"
    "Attribution-ShareAlike 4.0: https://creativecommons.org/licenses/by-sa/4.0/\n"
    "Made with FFmpeg's libraries (libavcodec, libavformat); see the README for\n"
    "what their GPL-built parts (x264) mean for this program.\n";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

namespace {

constexpr const char* kDefaultFile = "frostwhim.mp4";
// More than an answer needs; each character is typed on screen and costs the
// video another 0.15 s.
constexpr int kLongestAnswerCharacters = 20;

// The line as far as it is read, and what the options so far rule out.
struct Reading {
  CommandLine line;
  std::string shapeOption;  // the shape's option, once one is given
  bool optionsEnded = false;
};

// What an option does, given its name as typed and its value (empty for
// one that takes none): what is wrong, or nothing.
using TakeOption = std::string (*)(const std::string& option, const std::string& value, Reading& reading);

std::string TakeHelp(const std::string&, const std::string&, Reading& reading) {
  reading.line.asked = Asked::Help;
  return {};
}

std::string TakeVersion(const std::string&, const std::string&, Reading& reading) {
  reading.line.asked = Asked::Version;
  return {};
}

std::string TakeShape(const std::string& option, const std::string&, Reading& reading) {
  if (!reading.shapeOption.empty() && reading.shapeOption != option) {
    return reading.shapeOption + " and " + option + ": one shape at a time";
  }
  reading.shapeOption = option;
  reading.line.shape = option == "--exact-dots" ? VideoShape::ExactDots : VideoShape::SquareDots;
  return {};
}

std::string TakeSquarePixels(const std::string&, const std::string&, Reading&) {
  return "--square-pixels is gone: square pixels at 4:3 are now the default; "
         "--square-dots makes the 9:5 picture it made";
}

// Checked once the whole line is read: the last answer given counts.
std::string TakeAnswer(const std::string&, const std::string& value, Reading& reading) {
  reading.line.answer = value;
  return {};
}

std::string TakeFrameRate(const std::string&, const std::string& value, Reading& reading) {
  for (int allowed : kVideoFrameRates) {
    if (value == std::to_string(allowed)) {
      reading.line.framesPerSecond = allowed;
      return {};
    }
  }
  return "--fps takes 60 or 30, not " + Quoted(value);
}

// The sender's card: its words are read as they come, and mapped and cut
// when the card is made.
std::string TakeTo(const std::string&, const std::string& value, Reading& reading) {
  reading.line.card.to = value;
  return {};
}

std::string TakeFrom(const std::string&, const std::string& value, Reading& reading) {
  reading.line.card.from = value;
  return {};
}

std::string TakeSay(const std::string&, const std::string& value, Reading& reading) {
  reading.line.card.say = value;
  return {};
}

struct OptionRow {
  const char* name;
  // A value it takes, for the message when it is left out; nullptr for an
  // option that takes none. A value comes after "=" or as the next argument.
  const char* example;
  TakeOption take;
};

constexpr OptionRow kOptions[] = {
    {"--help", nullptr, TakeHelp},
    {"-h", nullptr, TakeHelp},
    {"--version", nullptr, TakeVersion},
    {"--exact-dots", nullptr, TakeShape},
    {"--square-dots", nullptr, TakeShape},
    {"--square-pixels", nullptr, TakeSquarePixels},
    {"--answer", "n", TakeAnswer},
    {"--fps", "30", TakeFrameRate},
    {"--to", "Anna", TakeTo},
    {"--from", "Bob", TakeFrom},
    {"--say", "\"Merry Christmas!\"", TakeSay},
};

bool Names(const OptionRow& row, std::string_view arg) {
  const std::string_view name = row.name;
  if (arg == name) return true;
  return row.example != nullptr && arg.size() > name.size() && arg.substr(0, name.size()) == name &&
         arg[name.size()] == '=';
}

const OptionRow* RowFor(const std::string& arg) {
  for (const OptionRow& row : kOptions) {
    if (Names(row, arg)) return &row;
  }
  return nullptr;
}

// The option at args[at] with its value, which may take the next argument.
std::string TakeOptionAt(const OptionRow& row, const std::vector<std::string>& args, std::size_t& at,
                         Reading& reading) {
  const std::string& arg = args[at];
  std::string value;
  if (row.example != nullptr) {
    const std::size_t nameLength = std::string_view(row.name).size();
    if (arg.size() > nameLength) {
      value = arg.substr(nameLength + 1);
    } else if (at + 1 < args.size()) {
      value = args[++at];
    } else {
      return std::string(row.name) + " needs a value, such as " + row.name + " " + row.example;
    }
  }
  return row.take(arg, value, reading);
}

std::string TakeFileName(const std::string& arg, Reading& reading) {
  if (arg.empty()) return "the file name is empty";
  if (!reading.line.path.empty()) return "one file at a time: " + Quoted(reading.line.path) + " and " + Quoted(arg);
  reading.line.path = arg;
  return {};
}

// The argument at args[at] (and the value after it, if it takes one).
std::string TakeArgument(const std::vector<std::string>& args, std::size_t& at, Reading& reading) {
  const std::string& arg = args[at];
  if (reading.optionsEnded) return TakeFileName(arg, reading);
  if (arg == "--") {
    reading.optionsEnded = true;
    return {};
  }
  if (const OptionRow* row = RowFor(arg)) return TakeOptionAt(*row, args, at, reading);
  if (arg.size() > 1 && arg[0] == '-') return "unknown option " + arg + " (frostwhim-video --help lists them)";
  return TakeFileName(arg, reading);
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

// What can be told only of the whole line: the answer, the file's format.
std::string CheckVideo(CommandLine& line) {
  if (line.path.empty()) line.path = kDefaultFile;
  if (std::string problem = AnswerProblem(line.answer); !problem.empty()) return problem;
  if (EndsWith(line.path, ".mp4")) {
    line.format = VideoFormat::Mp4;
  } else if (EndsWith(line.path, ".webm")) {
    line.format = VideoFormat::WebM;
  } else {
    return "cannot tell the format of " + Quoted(line.path) + ": name it .mp4 or .webm";
  }
  return {};
}

CommandLine Mistake(std::string mistake) {
  CommandLine line;
  line.asked = Asked::Mistake;
  line.mistake = std::move(mistake);
  return line;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  Reading reading;
  for (std::size_t at = 0; at < args.size() && reading.line.asked == Asked::Video; ++at) {
    if (std::string mistake = TakeArgument(args, at, reading); !mistake.empty()) return Mistake(std::move(mistake));
  }
  if (reading.line.asked != Asked::Video) return reading.line;
  if (std::string mistake = CheckVideo(reading.line); !mistake.empty()) return Mistake(std::move(mistake));
  return reading.line;
}

}  // namespace frostwhim
