#include "terminal/stream_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal/signals.h"

namespace frostwhim {
namespace {

// A descriptor of our own for the terminal the answer is typed on, or -1.
int OpenPromptTerminal(PromptPlace place, int userStderr) {
  int fd = -1;
  if (place == PromptPlace::Stderr) {
    fd = fcntl(userStderr, F_DUPFD_CLOEXEC, 3);
  } else if (place == PromptPlace::InputTerminal) {
    // Standard input itself, if it was opened for writing too (as a login
    // terminal is); else the controlling terminal.
    const int mode = fcntl(STDIN_FILENO, F_GETFL);
    fd = mode >= 0 && (mode & O_ACCMODE) == O_RDWR ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                                                    : open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (fd >= 0 && isatty(fd) != 1) {
    close(fd);
    fd = -1;
  }
  return fd;
}

int ColumnsOf(int fd) {
  winsize size{};
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

LyricStreamSetup SetupFor(const Presentation& presentation, bool utf8, int promptFd, TextSink& prompt) {
  LyricStreamSetup setup;
  setup.utf8 = utf8;
  setup.streamIsInputTerminal = presentation.streamIsInputTerminal;
  if (promptFd >= 0) {
    setup.promptTerminal = &prompt;
    setup.wipePromptLine = presentation.wipePromptLine;
    setup.promptTerminalColumns = ColumnsOf(promptFd);
  }
  return setup;
}

}  // namespace

void DescriptorSink::Write(std::string_view bytes) {
  const OutputWatch writing;
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, 100);
    } else if (!closingEndsShow_) {
      return;  // the prompt's terminal: the show goes on without it
    } else if (written < 0 && errno == EPIPE) {
      throw OutputClosed{};
    } else {
      throw OutputFailed{written < 0 ? errno : EIO};
    }
  }
}

StandardStreams ReadStandardStreams(bool outputCanDraw, int userStderr) {
  StandardStreams streams;
  streams.outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  streams.outputCanDraw = outputCanDraw;
  struct stat output {};
  streams.outputIsPipe = fstat(STDOUT_FILENO, &output) == 0 && (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
  streams.inputIsTerminal = isatty(STDIN_FILENO) == 1;
  struct stat input {};
  struct stat error {};
  streams.errorIsInputTerminal = streams.inputIsTerminal && isatty(userStderr) == 1 &&
                                 fstat(STDIN_FILENO, &input) == 0 && fstat(userStderr, &error) == 0 &&
                                 input.st_rdev == error.st_rdev;
  return streams;
}

StreamOutput::StreamOutput(Presentation presentation, bool utf8, int userStderr)
    : promptFd_(OpenPromptTerminal(presentation.prompt, userStderr)),
      outputIsPipe_(presentation.wipePromptLine),
      out_(STDOUT_FILENO, true),
      prompt_(promptFd_, false),
      lyrics_(out_, SetupFor(presentation, utf8, promptFd_, prompt_)) {
  // A reader that has gone shows as EPIPE from write, not as a signal that
  // would end the program before the terminal is given back.
  signal(SIGPIPE, SIG_IGN);
}

StreamOutput::~StreamOutput() {
  if (promptFd_ >= 0) close(promptFd_);
}

void StreamOutput::Break(bool answered) {
  bool seen = outputIsPipe_;  // through tee or a pager, as long as it reads
  try {
    lyrics_.Break();
  } catch (const OutputClosed&) {
    seen = false;
  } catch (const OutputFailed&) {
    seen = false;
  }
  if (answered && !seen && promptFd_ >= 0 && InForeground(promptFd_)) prompt_.Write("^C\n");
}

void StreamOutput::ThrowIfReaderGone() const {
  if (isatty(STDOUT_FILENO) == 1) return;  // a hang-up comes as SIGHUP
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  if (poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0) throw OutputClosed{};
}

}  // namespace frostwhim
