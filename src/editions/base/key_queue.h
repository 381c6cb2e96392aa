// Keys decoded from what the user typed, read one at a time, oldest first:
// a decoder may give two keys for one byte, and a console event may stand
// for a key held down many times over.
#pragma once

#include <cstddef>
#include <deque>

#include "pc/key_decoder.h"

namespace frostwhim {

class KeyQueue {
 public:
  void Push(Key key) { keys_.push_back(key); }
  void Push(const KeyDecoder::Keys& keys) {
    for (int i = 0; i < keys.count; ++i) keys_.push_back(keys.key[i]);
  }
  bool Empty() const { return keys_.empty(); }
  std::size_t Size() const { return keys_.size(); }
  Key Pop() {
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void Clear() { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace frostwhim
