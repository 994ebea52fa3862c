#include "vexl/driver/program_main.h"

#include <iostream>

#include "vexl/digest/time_text.h"
#include "vexl/driver/batch.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/help_text.h"
#include "vexl/driver/interrupt_guard.h"
#include "vexl/driver/one_shot_modes.h"
#include "vexl/driver/option_parser.h"

void program_main(int argc, char* argv[], batch_runner batch) {
  write_banner(std::cerr);
  record_start_time(start_time);
  if (argc < 2) {
    write_help(std::cout);
    exit_program(exit_ok);
  }

  if (const auto status = run_unguarded_one_shot(argc, argv, std::cout)) exit_program(*status);

  // From here on SIGINT and SIGTERM are only recorded. exit_program ends the
  // process without destroying the guard; an escaping exception destroys it,
  // which raises a recorded signal again.
  interrupt_guard guard;

  if (const auto status = run_guarded_one_shot(argc, argv)) exit_program(*status);

  const option_parse_result parsed = parse_options(argc, argv, std::cout);
  if (parsed.exit_status) exit_program(*parsed.exit_status);

  batch(argc, argv, parsed.first_path);
  exit_program(exit_unexpected);  // a batch ends the process itself
}

void run_program(int argc, char* argv[]) { program_main(argc, argv, run_batch); }
