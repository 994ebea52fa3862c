// Images inside bzip2 files, read and written through libbzip2.
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// The decompressed contents (every concatenated stream, as bzip2 -d gives
// them); type bzip2, inner_name = path. Data that is not bzip2, or a
// damaged stream, counts as an unknown size and is refused by the size
// check; more data than the buffer holds is refused too, never cut off.
rom_file read_bzip2_file(const std::string& path);

// Replaces file_name with a bzip2 file of the image (block size 9).
// stands_for: a file of a name of its own, as write_rom_file says.
void write_bzip2_file(const rom_file& rom, const std::string& stands_for = std::string());
