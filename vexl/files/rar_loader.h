// Images inside RAR archives: read in process where the RAR 2.x reader can
// unpack the member, by the outside "unrar" where it cannot.
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// Loads the largest member the size check accepts (the first of equal
// sizes, never one of size 0); type rar. inner_name is the member's name as
// stored when the reader unpacked it, with every '\' turned into '/' when
// "unrar" did. The chosen member is extracted by its place in the archive,
// so another whose name differs only in case or slash kind is never taken
// for it, and its bytes, however unpacked, must match the CRC-32 its own
// header stores.
// Throws file_errors: no_valid_member when no member qualifies (or nothing
// can be listed), extraction_failed when unpacking fails or gives other
// bytes than the archive stored; cannot_open, implausible_size,
// exceeds_buffer or extraction_failed from reading the file "unrar"
// extracted.
rom_file read_rar_member(const std::string& path);
