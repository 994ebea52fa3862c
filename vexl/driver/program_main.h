// The body of vexl: banner, help, one-shot modes, interrupt guard, options,
// then the batch. Every path through it ends in exit_program.
#pragma once

// What runs once the options are parsed; run_batch in the program.
using batch_runner = void (*)(int argc, char* argv[], int first_path);

[[noreturn]] void program_main(int argc, char* argv[], batch_runner batch);

// The body as the entry point runs it: program_main with run_batch.
[[noreturn]] void run_program(int argc, char* argv[]);
