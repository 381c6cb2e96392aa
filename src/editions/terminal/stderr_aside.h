// Libraries print their own warnings to stderr (a sound library a whole
// screenful of them where there is no sound card): on the terminal they would
// land in the picture, in a file or pipe they would be mixed with what the
// user keeps. While the show runs, what is written there is kept aside; an
// end with an error or a crash shows it (it may say why), a normal end drops
// it. The program's own lines go to the user's stderr, after the end.
#pragma once

namespace frostwhim {

class StderrAside {
 public:
  StderrAside() = default;
  ~StderrAside() { Release(); }
  StderrAside(const StderrAside&) = delete;
  StderrAside& operator=(const StderrAside&) = delete;

  void Capture();
  // stderr is the user's own again; with `replay`, what was said meanwhile
  // is written there first.
  void Release(bool replay = false);
  // Standard error as the user had it, put aside or not.
  int UserFd() const { return saved_ >= 0 ? saved_ : 2; }

 private:
  int saved_ = -1;
  int aside_ = -1;
};

}  // namespace frostwhim
