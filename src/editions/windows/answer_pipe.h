// The answer from a file or a pipe (standard input that is no console),
// its bytes through the terminal's decoder (UTF-8).
#pragma once

#include <windows.h>

#include <memory>

#include "base/key_queue.h"
#include "pc/key_decoder.h"

namespace frostwhim {

// A pipe that stays open and sends nothing would hold a read of it for
// good, and a break could not end it (Wine cannot cancel such a read): it
// is read on a thread of its own, started at the first look, and the show
// waits for its bytes or a break. The thread is left to the process's end.
class AnswerPipe {
 public:
  explicit AnswerPipe(HANDLE input) : input_(input) {}

  // Pushes onto `keys` the keys of what came since the last call, and at
  // the end of the file or pipe the decoder's last; where nothing came,
  // waits for bytes or `wake` (a break, for the show to see to), and
  // pushes nothing. False once the end is taken.
  bool TakeKeys(KeyQueue& keys, HANDLE wake);

 private:
  struct Reader;
  void StartReader();

  HANDLE input_;
  KeyDecoder decoder_{true};
  std::shared_ptr<Reader> reader_;
};

}  // namespace frostwhim
