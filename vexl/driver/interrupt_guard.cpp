#include "vexl/driver/interrupt_guard.h"

#include "vexl/files/outside_program.h"

volatile std::sig_atomic_t interrupted_signal = 0;

bool interrupted() { return interrupted_signal != 0; }

interrupt_guard::interrupt_guard() {
  std::signal(SIGINT, record_signal);
  std::signal(SIGTERM, record_signal);
  // An outside archiver that hangs (on a FIFO put where its archive was)
  // must not hold the run past an interrupt.
  outside_program_interrupted = interrupted;
}

interrupt_guard::~interrupt_guard() {
  outside_program_interrupted = nullptr;
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  if (interrupted_signal != 0) std::raise(interrupted_signal);
}

void interrupt_guard::record_signal(int signal_number) {
  // Where signal() resets the handler on delivery, a second signal must still
  // be caught.
  std::signal(signal_number, record_signal);
  interrupted_signal = signal_number;
}
