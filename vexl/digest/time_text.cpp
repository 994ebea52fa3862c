/*
 * Reads the wall clock and turns it into text: the ctime line for messages, a stamp with colons
 * turned into dots that is appended to a caller's buffer, and an hours, minutes and seconds line
 * for the time between two readings. run_time_report pairs a recorded start with the clock read at
 * the call.
 */
#include "vexl/digest/time_text.h"

#include <iostream>

std::time_t record_start_time(std::time_t& variable) {
  variable = std::time(nullptr);
  return variable;
}

const char* current_time_text() {
  const std::time_t now = std::time(nullptr);
  return std::ctime(&now);
}

void append_time_stamp(char* buffer) {
  const char* text = current_time_text();
  if (text == nullptr) return;  // a clock the calendar cannot show
  char* out = buffer;
  while (*out != '\0') ++out;
  // Copying stops at the newline, and each colon becomes a dot, so a time such as 12:34:56 goes in
  // as 12.34.56 and the stamp can be part of a directory name.
  for (; *text != '\0' && *text != '\n'; ++text) *out++ = *text == ':' ? '.' : *text;
  *out = '\0';
}

void write_run_time(std::ostream& out, std::time_t start, std::time_t now) {
  // Whole seconds split by division and remainder: an elapsed 3725 gives 1 hours, then 125 / 60 =
  // 2 minutes, then 5 seconds.
  const long long elapsed = static_cast<long long>(now - start);
  out << "\n Ran for " << elapsed / 3600 << " hours " << (elapsed % 3600) / 60 << " minutes "
      << elapsed % 60 << " seconds." << std::endl;
}

void run_time_report(std::time_t start) { write_run_time(std::cerr, start, std::time(nullptr)); }
