// Sorting into directory trees: -sort moves each handled file under the
// sort root, one directory level per sort key for a recognised ROM (which
// takes its database name), "NotInDB" for anything else.
#pragma once

#include <cstdint>
#include <string>

#include "vexl/driver/global_state.h"

// Moves the file at path into the tree. A name already taken there gets a
// numbered suffix (_00000 up to _99999) instead of being replaced. A level
// that cannot be created, a name with every number taken, or a move that
// fails before the source is gone ends the run with status 2; a move that
// copied the file but could not remove the source is reported and the run
// goes on. converting: current_rom is written in its new container into
// the tree instead and path removed after it (see convert_into); when the
// unnumbered name there already holds that conversion, it is completed
// instead, and a write into the tree that fails ends the run as a failed
// move does. Returns where the file is afterwards.
renamed_file sort_into_directories(const char* path, std::uint8_t code, bool converting = false);

// The directory text of one sort key for the current recognised ROM;
// "Error" for a value that is no key.
std::string sort_key_text(std::uint32_t bit);
