// The signals that stop the maker (Ctrl-C, kill, a closed terminal,
// Ctrl-\): caught while the video is made, so that the half-made file can
// go before the signal ends the program as it would have uncaught.
#pragma once

namespace frostwhim {

// From here on a stop is only noted; the program asks after every frame.
void CatchStopSignals();
// The stop signal caught, 0 while none has come.
int StopSignalCaught();
// Ends the program by `signal`, as if it had never been caught.
void EndBySignal(int signal);

// A file size limit is then a failed write, said as such, not a crash.
void TakeFileSizeLimitAsFailedWrite();

}  // namespace frostwhim
