// ZRK archives in the file layer: loading the image out of one, and
// writing an image back as a one-member archive (how images that came from
// ZRK, RAR or 7-Zip files are written back).
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// Loads the largest member that size_check accepts into load_buffer.
// Throws file_errors: 4 when no member is accepted, 5 when the archive
// cannot be opened, is no ZRK archive or is damaged.
rom_file read_zrk_member(const std::string& path);

// Writes rom.file_name as a solid level-2 archive holding rom.size bytes
// from rom.data under the last part of rom.inner_name; whatever was at
// rom.file_name stays whole until the archive is complete. Throws
// file_errors::write_failed.
void write_zrk_file(const rom_file& rom);
