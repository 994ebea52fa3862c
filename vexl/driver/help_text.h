// The banner, the help text and the help lists of -savetype and -sort.
#pragma once

#include <ostream>

void write_banner(std::ostream& out);
void write_help(std::ostream& out);
void write_savetype_help(std::ostream& out);
void write_sort_help(std::ostream& out);
