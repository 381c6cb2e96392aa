#include "video/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace frostwhim {
namespace {

// Set by the handler alone; read between frames.
volatile sig_atomic_t gStopSignal = 0;
void NoteStop(int signal) { gStopSignal = signal; }

}  // namespace

void CatchStopSignals() {
  struct sigaction stop {};
  stop.sa_handler = NoteStop;
  sigemptyset(&stop.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &stop, nullptr);
}

int StopSignalCaught() { return gStopSignal; }

void EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void TakeFileSizeLimitAsFailedWrite() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace frostwhim
