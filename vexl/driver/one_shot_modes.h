// The one-shot modes: a first argument that names one runs it instead of a
// batch, and the run ends with its status.
#pragma once

#include <optional>
#include <ostream>

void write_credits(std::ostream& out);

// The modes that run before the interrupt guard is armed. Returns the exit
// status when argument 1 names one of them, nothing otherwise. Output goes to
// out.
std::optional<int> run_unguarded_one_shot(int argc, char* argv[], std::ostream& out);

// The modes that run once the interrupt guard is armed (-merge, -genset), so
// that an interrupt never cuts the file they write in half. Returns the exit
// status when argument 1 names one of them, nothing otherwise.
std::optional<int> run_guarded_one_shot(int argc, char* argv[]);
