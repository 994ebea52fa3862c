// Images inside 7-Zip archives, listed and extracted by the outside "7za".
#pragma once

#include <string>
#include <vector>

#include "vexl/files/rom_file.h"
#include "vexl/files/sevenzip_listing.h"

// The archive's members as "7za l" lists them; empty on any failure (7za
// missing, not an archive, a listing without its separators).
std::vector<archive_listing_entry> list_7za_archive(const std::string& path);

// Loads the largest member the size check accepts (the first of equal
// sizes, never one of size 0); type seven_zip, inner_name the member's name
// with every '\' turned into '/'. The size is that of the extracted file.
// Throws file_errors: no_valid_member when no member qualifies,
// extraction_failed when extraction fails; cannot_open, implausible_size,
// exceeds_buffer or extraction_failed from reading the extracted file.
rom_file read_7z_member(const std::string& path);
