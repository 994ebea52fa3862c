// The one entry for loading an image: chooses the container by the file
// name's extension (by_extension set) or by the file's first bytes, and has
// that container's loader put the image at the start of load_buffer.
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// Throws file_errors; an allocation failure passes through as bad_alloc.
rom_file load_rom_file(const std::string& path);
