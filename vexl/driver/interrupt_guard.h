// Deferred interrupts: while the guard is armed, SIGINT and SIGTERM are only
// recorded, so that a file operation is never cut in half. The batch asks
// interrupted() between files and stops there.
#pragma once

#include <csignal>

// The last signal recorded (SIGINT or SIGTERM), 0 while none was.
extern volatile std::sig_atomic_t interrupted_signal;

// True once a signal has been recorded.
bool interrupted();

class interrupt_guard {
 public:
  // Arms: installs record_signal for SIGINT and SIGTERM.
  interrupt_guard();
  // Disarms: default actions come back, and a recorded signal is raised
  // again. Only runs when an exception leaves the program body; planned
  // exits end the process without destroying the guard.
  ~interrupt_guard();

  interrupt_guard(const interrupt_guard&) = delete;
  interrupt_guard& operator=(const interrupt_guard&) = delete;

  static void record_signal(int signal_number);
};
