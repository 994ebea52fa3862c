// The batch over the paths that follow the options.
#pragma once

// Processes the paths argv[first_path..argc) (or those read from standard
// input) and ends the process through exit_program.
[[noreturn]] void run_batch(int argc, char* argv[], int first_path);
