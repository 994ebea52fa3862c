/*
 * Wraps the program body so that an escaping exception, or a body that returns, still ends the
 * process through exit_program with a message and status.
 */
#include "vexl/driver/entry_point.h"

#include <iostream>
#include <new>

#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"

void run_entry_point(program_body body, int argc, char* argv[]) {
  try {
    body(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "Out of RAM.  :-(";
    exit_program(exit_out_of_memory);
  } catch (...) {
    std::cerr << "Unknown problem has occured";
    exit_program(exit_unexpected);
  }
  // A body that returns has skipped its own ending.
  std::cerr << "Unknown problem has occured";
  exit_program(exit_unexpected);
}
