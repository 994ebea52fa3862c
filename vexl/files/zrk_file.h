// ZRK archives in the file layer: loading the image out of one, and
// writing an image back: as a one-member archive (how images that came from
// RAR or 7-Zip files, or go into ZRK from another container, are written),
// or into the ZRK archive it came from, beside that archive's other members.
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// Loads the largest member that size_check accepts into load_buffer.
// Throws file_errors: no_valid_member when no member is accepted,
// extraction_failed when the archive cannot be opened, is no ZRK archive or
// is damaged.
rom_file read_zrk_member(const std::string& path);

// Writes rom.file_name as a solid level-2 archive holding rom.size bytes
// from rom.data under the last part of rom.inner_name; whatever was at
// rom.file_name stays whole until the archive is complete. Throws
// file_errors::write_failed.
// stands_for: a file of a name of its own, as write_rom_file says.
void write_zrk_file(const rom_file& rom, const std::string& stands_for = std::string());

// Writes the image back into the archive rom.file_name it was loaded from:
// the member the loader took (stored as loaded_member) holds the image,
// under its stored name unless the last part of inner_name differs, and
// every other member is carried over in its place with its bytes, name,
// comment, date and time. The new archive is solid at level 2. Throws
// file_errors, leaving the archive as it was: too_large_to_rewrite when the
// members add up to more than 16 MiB; would_be_too_large when they do not,
// but would with the image in its member's place; write_failed when it no
// longer reads whole, no longer holds that member, or would hold two
// members of one name.
void rewrite_zrk_file(const rom_file& rom, const std::string& loaded_member);
