// Running the outside archivers ("7za", "unrar") as child processes.
//
// A child keeps the environment but nothing else of the main program's
// standing: every descriptor above 2 is closed, its standard streams point at
// "/dev/null" (standard output at a pipe when it is captured), and any
// set-user or set-group rights are given up for good before the program is
// executed. Arguments travel as an argument vector; no shell ever sees them,
// so a file name cannot change what runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Asked while a child runs. Once it returns true the child has a short grace
// period to end by itself and is then killed, and the call fails as for a
// program that ended through a signal. None (the default): children are
// waited for to their end. The armed interrupt guard points it at its test.
extern bool (*outside_program_interrupted)();

// The most of a program's output run_and_capture keeps. The listing of a real
// archive is a few kilobytes, that of a whole ROM set some hundred.
constexpr std::size_t max_captured_output = std::size_t{4} << 20;

// Runs `program` (looked up through the search path) with `arguments`
// (whose first element is the program name again) in `work_dir` and waits
// for it. Returns its exit status 0..255, or -1 when it could not be
// started, ended through a signal or could not be waited for. A child that
// cannot drop its rights, enter the directory or execute the program ends
// with status 255.
int run_and_wait(const std::string& program, const std::vector<std::string>& arguments, const std::string& work_dir);

// As run_and_wait, but returns everything the program wrote to its standard
// output, whatever its exit status; the empty text when the pipe or the
// child cannot be made or the program ended through a signal. Output beyond
// max_captured_output is no usable listing either: the program is ended at
// once and the result is the empty text.
std::string run_and_capture(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& work_dir);

// In a child only: closes every descriptor from 3 up except keep_fd (-1 for
// none) and points standard input, standard error and, unless keep_stdout,
// standard output at "/dev/null".
void setup_child_stdio(bool keep_stdout, int keep_fd);

// In a child only: gives up set-user and set-group rights. True when they
// are gone and cannot be taken back.
bool drop_privileges();

// The system temporary directory, "/tmp".
const char* temp_dir();

// Makes a directory with a fresh, unpredictable name and mode 0700 inside
// temp_dir(), in one step that fails when the name exists. Returns its path,
// or the empty text when none can be made.
std::string make_extraction_dir();

// Removes an extraction directory with everything in it; symbolic links
// are removed, never followed. Failures are not reported.
void remove_extraction_dir(const std::string& path);
