// The last-resort frame around the program body.
#pragma once

// A program body: ends the process through exit_program and never returns.
using program_body = void (*)(int argc, char* argv[]);

// Runs body; an allocation failure that escapes it ends the process with
// "Out of RAM.  :-(" and status 1, any other exception with "Unknown problem
// has occured" and status 5, both on standard error without a line end.
[[noreturn]] void run_entry_point(program_body body, int argc, char* argv[]);
