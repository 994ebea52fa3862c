// Images inside zip archives, read and written through minizip.
#pragma once

#include <cstdint>
#include <string>

#include "vexl/files/rom_file.h"

// The largest member the size check accepts (the first of equal sizes,
// never one of size 0); type zip, inner_name the member's stored name (its
// first 255 bytes).
rom_file read_zip_member(const std::string& path);

// Replaces file_name with a zip archive of one member, named by the last
// part of inner_name, deflated at level 9, without date or attributes.
// stands_for: a file of a name of its own, as write_rom_file says.
void write_zip_file(const rom_file& rom, const std::string& stands_for = std::string());

// Writes the image back into the archive it was loaded from: the member the
// loader took (loaded_member is the name it loaded it under) is replaced by
// the image, under its whole stored name (with the UTF-8 flag and made-by
// host that say how it reads) when inner_name is still loaded_member or its
// last part is that of the stored name, else under the last part of
// inner_name alone; every other member is copied over as it is stored, in
// its place, with its name, extra fields (less zip64 blocks) and comment
// byte for byte, and so is the archive comment. Throws
// file_errors::write_failed, leaving the archive as it was, when the
// archive no longer holds that member, holds an encrypted member, would end
// up with two members of one name, or holds a name, comment or extra field
// that minizip cannot read or write as stored (a NUL inside a name or
// comment, a member comment after a zip64 block or a damaged extra tail).
void rewrite_zip_file(const rom_file& rom, const std::string& loaded_member);

// The members that are files (empty folder entries not counted) into
// count; false when the archive cannot be read as a zip archive to its end.
bool count_zip_files(const std::string& path, std::uint64_t& count);

// How many members besides one image the archive holds (empty folder
// entries not counted); 0 when it cannot be read as a zip archive.
std::uint64_t zip_other_members(const std::string& path);
