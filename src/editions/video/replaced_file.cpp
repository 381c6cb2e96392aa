#include "video/replaced_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace frostwhim {
namespace {

// As many links in a row as the system itself follows.
constexpr int kMostLinks = 40;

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

// Empty, with errno set, for a loop of links.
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

// What a file made now gets from the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the file the old one's owner and group as far as the program
// may (root: both; anyone else: a group they are in), as editors do, so
// that `sudo frostwhim-video their.mp4` leaves it theirs. Says the mode to
// set: a set-user or set-group bit only where its owner or group was kept.
mode_t OwnAs(const TemporaryFile& file, const FileOwnership& kept) {
  if (!kept.replacing) return kept.mode;
  mode_t mode = kept.mode;
  if (fchown(file.fd, kept.owner, kept.group) == 0) return mode;
  mode &= ~static_cast<mode_t>(S_ISUID);
  if (fchown(file.fd, static_cast<uid_t>(-1), kept.group) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

bool Rename(TemporaryFile& file, const std::string& target) {
  if (rename(file.hidden.c_str(), target.c_str()) != 0) return false;
  file.hidden.clear();
  return true;
}

bool LinkBeside(TemporaryFile& file, const std::string& target) {
  const std::string base = DirectoryOf(target) + "/." + NameOf(target) + ".";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        base + std::to_string(getpid()) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000 + attempt);
    if (linkat(AT_FDCWD, file.writeTo.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.hidden = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The unnamed file takes its name: linked to it, or, where an older file
// stands there, linked to a name beside it and renamed over it, the one
// rename that replaces it whole.
bool LinkInPlace(TemporaryFile& file, const std::string& target) {
  if (linkat(AT_FDCWD, file.writeTo.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return false;
  // The name beside it is held only between these two calls, with every
  // signal that could stop us held back meanwhile.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const bool replaced = LinkBeside(file, target) && Rename(file, target);
  const int problem = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = problem;
  return replaced;
}

}  // namespace

Target TargetOf(const std::string& name) {
  Target target;
  target.path = FollowLinks(name);
  if (target.path.empty()) {
    target.problem = std::strerror(errno);
    return target;
  }
  target.kept = {false, NewFileMode(), 0, 0};
  struct stat existing {};
  if (stat(target.path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      target.problem = "it is a directory";
    } else if (!S_ISREG(existing.st_mode)) {
      // Renaming over a device or a pipe would replace it, not write to it.
      target.problem = "it is not a regular file";
    } else {
      target.kept = {true, static_cast<mode_t>(existing.st_mode & 07777), existing.st_uid, existing.st_gid};
    }
  }
  return target;
}

TemporaryFile::~TemporaryFile() {
  if (!hidden.empty()) unlink(hidden.c_str());
  if (fd >= 0) close(fd);
}

bool OpenBeside(TemporaryFile& file, const std::string& targetPath) {
  const std::string directory = DirectoryOf(targetPath);
#ifdef FROSTWHIM_HAVE_O_TMPFILE
  // Not every file system makes unnamed files; those that do not get the
  // hidden one. The encoder reaches the file through /proc (which the
  // link at the end needs too).
  file.fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file.fd >= 0) {
    file.writeTo = "/proc/self/fd/" + std::to_string(file.fd);
    if (access(file.writeTo.c_str(), W_OK) == 0) return true;
    close(file.fd);
    file.fd = -1;
  }
#endif
  file.hidden = directory + "/." + NameOf(targetPath) + ".XXXXXX";
  // mkstemp keeps it to its owner while it is made.
  file.fd = mkstemp(file.hidden.data());
  if (file.fd < 0) {
    file.hidden.clear();
    return false;
  }
  file.writeTo = file.hidden;
  return true;
}

bool Publish(TemporaryFile& file, const Target& target) {
  if (fchmod(file.fd, OwnAs(file, target.kept)) != 0 || fsync(file.fd) != 0) return false;
  return file.hidden.empty() ? LinkInPlace(file, target.path) : Rename(file, target.path);
}

void Discard(TemporaryFile& file) {
  if (!file.hidden.empty()) unlink(file.hidden.c_str());
  file.hidden.clear();
}

}  // namespace frostwhim
