// The plain text stream's two ends on this system: standard output, and the
// terminal the answer is typed on when standard output goes elsewhere (a
// file, a pipe).
#pragma once

#include <string_view>

#include "terminal/lyric_stream.h"
#include "terminal/presentation.h"

namespace frostwhim {

// Thrown out of a console operation when nobody reads standard output any
// more (`frostwhim | head -3`). Restore, then end as a filter does whose
// reader has gone: ExitBySignal(SIGPIPE).
struct OutputClosed {};

// Thrown out of a console operation when standard output takes no more text
// (a full disk, an I/O error): the show would go on unseen and end as if it
// had worked. Restore, say so, and end with exit code 1.
struct OutputFailed {
  int error;  // errno
};

// Writes each text at once, whole, straight to a descriptor.
class DescriptorSink : public TextSink {
 public:
  // closingEndsShow: a reader that has gone throws OutputClosed, and any
  // other failed write OutputFailed; otherwise a failed write is let be.
  DescriptorSink(int fd, bool closingEndsShow) : fd_(fd), closingEndsShow_(closingEndsShow) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
  bool closingEndsShow_;
};

// What the standard descriptors are. `userStderr`: standard error as the
// user had it, before it was put aside.
StandardStreams ReadStandardStreams(bool outputCanDraw, int userStderr);

class StreamOutput {
 public:
  StreamOutput(Presentation presentation, bool utf8, int userStderr);
  ~StreamOutput();
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  LyricStream& lyrics() { return lyrics_; }
  // Ctrl-C: "^C" in the stream, and on the terminal the user types on when
  // the stream's copy is not seen there (a file, or a pipe whose reader the
  // same Ctrl-C ended: `frostwhim | tee`). `answered`: the prompt is done,
  // its line no longer open on that terminal.
  void Break(bool answered);
  // Throws OutputClosed when standard output's reader has already gone: no
  // prompt is worth asking then.
  void ThrowIfReaderGone() const;

 private:
  int promptFd_;  // our own descriptor for the input terminal, or -1
  bool outputIsPipe_;
  DescriptorSink out_;
  DescriptorSink prompt_;
  LyricStream lyrics_;
};

}  // namespace frostwhim
