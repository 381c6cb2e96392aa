// The maker's command line: what it asks for, read and checked, and the
// help and version texts it can ask for. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "video/video_card.h"
#include "video/video_format.h"

namespace frostwhim {

enum class Asked : std::uint8_t { Video, Help, Version, Mistake };

struct CommandLine {
  Asked asked = Asked::Video;
  // What is wrong with the line, as the user is told (Asked::Mistake),
  // with what was given in it as it was given.
  std::string mistake;
  // The video to make (Asked::Video).
  std::string answer = "y";  // typed at "Do you want sounds? "
  std::string path;          // the file's name as given, or the default
  VideoFormat format = VideoFormat::Mp4;
  VideoShape shape = VideoShape::FourByThree;
  int framesPerSecond = kVideoFramesPerSecond;
  CardOptions card;  // the sender's card, as given (none when all are empty)
};

// The arguments after the program's name. The first mistake met is the one
// told; --help and --version end the reading where they stand.
CommandLine ReadCommandLine(const std::vector<std::string>& args);

extern const char kHelpText[];
extern const char kVersionText[];

// A name as the messages quote it.
std::string Quoted(const std::string& text);

}  // namespace frostwhim
