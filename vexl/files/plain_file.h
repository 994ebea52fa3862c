// Uncompressed image files, read into the loaders' buffer and written back.
#pragma once

#include <string>

#include "vexl/files/posix_io.h"
#include "vexl/files/rom_file.h"

// Loads the whole file; type uncompressed, inner_name = path.
rom_file read_plain_file(const std::string& path);

// The same from a file the caller already opened (the content dispatch).
// With `measurable` false the length counts as unknown (0xFFFFFFFF), which
// every size check refuses.
rom_file read_open_plain_file(unique_fd& file, const std::string& path, bool measurable);

// Replaces file_name with `size` bytes from `data`.
// stands_for: a file of a name of its own, as write_rom_file says.
void write_plain_file(const rom_file& rom, const std::string& stands_for = std::string());
