#include "windows/answer_pipe.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace frostwhim {

// What the reading thread hands over; shared, since the thread may outlive
// the pipe's reader.
struct AnswerPipe::Reader {
  std::mutex lock;
  std::deque<unsigned char> bytes;
  bool ended = false;
  HANDLE ready = nullptr;
};

void AnswerPipe::StartReader() {
  reader_ = std::make_shared<Reader>();
  reader_->ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  try {
    std::thread([reader = reader_, input = input_] {
      for (;;) {
        unsigned char chunk[256];
        DWORD got = 0;
        const bool read = ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0;
        std::lock_guard<std::mutex> lock(reader->lock);
        if (read) reader->bytes.insert(reader->bytes.end(), chunk, chunk + got);
        else reader->ended = true;  // the end of the file or pipe
        SetEvent(reader->ready);
        if (!read) return;
      }
    }).detach();
  } catch (const std::system_error&) {
    reader_->ended = true;  // no thread to be had: as if nothing came
  }
}

bool AnswerPipe::TakeKeys(KeyQueue& keys, HANDLE wake) {
  if (!reader_) StartReader();
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(reader_->lock);
    for (unsigned char byte : reader_->bytes) keys.Push(decoder_.Feed(byte));
    const bool gotSome = !reader_->bytes.empty();
    reader_->bytes.clear();
    if (gotSome) return true;
    ended = reader_->ended;
  }
  if (ended) {
    keys.Push(decoder_.Flush());
    return false;
  }
  HANDLE waits[2] = {reader_->ready, wake};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);  // bytes, or a break for service
  return true;
}

}  // namespace frostwhim
