// Exit statuses of vexl. Every run ends through exit_program with one of these.
#pragma once

// Normal end (also after an interrupt), help, listings, a finished one-shot mode.
constexpr int exit_ok = 0;
// An allocation failed anywhere.
constexpr int exit_out_of_memory = 1;
// A needed output file or directory cannot be made, a file cannot be moved or
// copied where it must go, or a tool of its own cannot load its files.
constexpr int exit_output_failed = 2;
// A tool run without the file names it needs.
constexpr int exit_missing_names = 3;
// -sortdir without a directory, or an invalid -sort key.
constexpr int exit_bad_option = 4;
// Anything else that went wrong.
constexpr int exit_unexpected = 5;
