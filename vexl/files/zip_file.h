// Images inside zip archives, read and written through minizip.
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// The largest member the size check accepts (the first of equal sizes,
// never one of size 0); type zip, inner_name the member's stored name (its
// first 255 bytes).
rom_file read_zip_member(const std::string& path);

// Replaces file_name with a zip archive of one member, named by the last
// part of inner_name, deflated at level 9, without date or attributes.
void write_zip_file(const rom_file& rom);
