// The paths of -stdin-filenames, read from standard input.
#pragma once

#include <string>
#include <vector>

// One path a line (without its line end), up to an empty line or the end
// of the input. A wait for more input ends as soon as an interrupt has been
// recorded; the batch then handles none of the lines. Standard input is
// read through a buffer that std::cin goes on using, so the lines after the
// empty one stay there for the -modint prompt, whose own waits still outlast
// an interrupt.
std::vector<std::string> read_path_lines();
