// Sound libraries print warnings to stderr; on the terminal they would land
// in the picture. While the screen is up, what is written there is kept
// aside; a crash shows it (an abort's message is worth seeing), a normal
// end drops it.
#pragma once

namespace frostwhim {

class StderrAside {
 public:
  StderrAside() = default;
  ~StderrAside() { Release(); }
  StderrAside(const StderrAside&) = delete;
  StderrAside& operator=(const StderrAside&) = delete;

  // Only when stderr is a terminal; a file or pipe keeps what it is told.
  void Capture();
  // stderr is the user's own again.
  void Release();
  // Standard error as the user had it, put aside or not.
  int UserFd() const { return saved_ >= 0 ? saved_ : 2; }

 private:
  int saved_ = -1;
  int aside_ = -1;
};

}  // namespace frostwhim
