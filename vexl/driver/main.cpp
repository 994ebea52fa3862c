/*
 * Hands the program body to the last-resort frame, which never returns.
 */
#include "vexl/driver/entry_point.h"
#include "vexl/driver/program_main.h"

int main(int argc, char* argv[]) { run_entry_point(run_program, argc, argv); }
