// The option loop: fills the option record (and max_rom_size, by_extension)
// from the arguments before the paths.
#pragma once

#include <optional>
#include <ostream>

struct option_parse_result {
  // Index of the first path argument; argc when there is none.
  int first_path = 0;
  // Set when an option ended the run: a help list (0) or an option error (4).
  std::optional<int> exit_status;
};

// Reads the options from argument 1 on; the first argument that is no option
// and every one after it are paths. Help lists and option errors go to out.
// Writes only the option record and the two settings beside it.
option_parse_result parse_options(int argc, char* argv[], std::ostream& out);
