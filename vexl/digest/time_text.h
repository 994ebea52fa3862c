// Time texts and the closing run-time line.
#pragma once

#include <ctime>
#include <ostream>

// Stores the current time in seconds into variable and returns it.
std::time_t record_start_time(std::time_t& variable);

// The ctime text of now, newline included, in the system's static area.
const char* current_time_text();

// Appends the ctime text of now without its newline, ':' written as '.', to
// the terminated text in buffer (24 characters plus the terminator).
void append_time_stamp(char* buffer);

// Writes "\n Ran for H hours M minutes S seconds." for the time from start to
// now, ends the line and flushes.
void write_run_time(std::ostream& out, std::time_t start, std::time_t now);

// The run-time line from start until now, on standard error.
void run_time_report(std::time_t start);
