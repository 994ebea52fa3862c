// The default rename action: a recognised ROM takes its database name in
// its own directory.
#pragma once

#include <cstdint>

#include "vexl/driver/global_state.h"

// Renames the file at path to its directory followed by the database name
// with the extension of format code `code`; an existing file of that name
// is never replaced. Says "Renamed " or "Error renaming " on the message
// channel and, with -saveren, records the change of stem in the script.
// converting: current_rom is written in its new container under that name
// instead and path removed after it (see convert_into); when the name is
// path's own, the file is written over itself. Returns where the file is
// afterwards and whether it took the new name (converting: whether its
// image is in the new container).
renamed_file rename_in_place(const char* path, std::uint8_t code, bool converting = false);
