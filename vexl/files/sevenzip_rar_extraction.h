// What the 7-Zip loader and the RAR loader share: the rule that picks an
// archive's member, and the extraction of one member by an outside archiver
// into a private directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexl/files/rom_file.h"

// True when a member of `size` bytes replaces the candidate of
// `best_size`: the size check accepts it and it is strictly larger, so of
// equal sizes the first stays and a member of size 0 is never taken.
bool better_member(std::uint64_t size, std::uint64_t best_size);

// Runs `arguments` (the program name first, no shell involved) in a new
// private directory inside "/tmp" and loads the file it leaves there under
// the base name of `member_name` into load_buffer. The directory is removed
// with its contents before this returns or throws.
//
// Throws file_errors: extraction_failed when the member has no usable base
// name, the directory cannot be made or the program fails (status above 1,
// or no normal end); cannot_open when the extracted file is missing or is
// not a regular file (a link from the archive is never followed); the size
// check's code, or extraction_failed for a short read or an empty file,
// from reading it. The returned record has only size and
// data set for the caller to complete.
rom_file load_extracted_member(const std::vector<std::string>& arguments, const std::string& member_name);

// The archive's canonical absolute path for an outside program that runs in
// another directory; throws file_errors::extraction_failed when it cannot
// be formed.
std::string absolute_archive_path(const std::string& path);
