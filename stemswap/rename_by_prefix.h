// Renames the family of files that share a name stem: every entry of the old
// base's directory whose name starts with the old base's last component
// becomes the new base followed by the rest of that name.
#pragma once

#include <sstream>

namespace stemswap {

// Receives one finished message line (without its line end).
using report_function = void (*)(std::ostringstream& message);

// Does the whole job for one pair of bases; report may be null for a silent run.
void rename_by_prefix(const char* old_base, const char* new_base, report_function report);

// The program's report: the message on standard output, a line end, a flush.
void print_report(std::ostringstream& message);

}  // namespace stemswap
