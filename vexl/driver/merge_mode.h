// -merge: joins the part files named by argument 2 and tells the user how
// it went.
#pragma once

#include <ostream>

// Writes the outcome (or, without argument 2, the usage) to out and returns
// the exit status.
int run_merge_mode(int argc, char* argv[], std::ostream& out);
