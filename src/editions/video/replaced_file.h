// Where the video goes and how it takes its place: the name followed
// through its links to the file it stands for, what the new file keeps of
// an old one there, and the temporary file the video is made in until it
// replaces that one whole.
#pragma once

#include <sys/types.h>

#include <string>

namespace frostwhim {

// What the file keeps of the one it replaces; a new file has the umask's mode.
struct FileOwnership {
  bool replacing = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Where a name leads, and what a video put there keeps.
struct Target {
  std::string path;  // the name's links followed
  FileOwnership kept;
  // Why no video can go there, as the user is told; empty if one can.
  std::string problem;
};

// A symbolic link is followed to the file it names (which may not exist
// yet), so that the link stays and its file is replaced.
Target TargetOf(const std::string& name);

// Where the video is made before it takes its name: in the same directory,
// so that it takes the name without crossing file systems. On Linux, where
// the file system makes unnamed files, it has no name at all until it is
// complete, so that however the program dies (even by SIGKILL) nothing is
// left; elsewhere it is a hidden file that every stop the program can catch
// takes away (and SIGKILL or a crash leaves).
struct TemporaryFile {
  int fd = -1;
  std::string writeTo;  // what the encoder opens
  std::string hidden;   // the hidden file, where there is one

  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
};

// Opens `file` beside where `targetPath` is. errno says why not.
bool OpenBeside(TemporaryFile& file, const std::string& targetPath);

// On the disk before it takes the name, so that a crash leaves the old
// file or the whole new one; with the old file's owner, group and mode
// (or what a new file gets). errno says why not.
bool Publish(TemporaryFile& file, const Target& target);

// Takes the hidden file's name away at once, where there is one: for a
// program about to end by a signal, which leaves no destructor to run.
void Discard(TemporaryFile& file);

}  // namespace frostwhim
