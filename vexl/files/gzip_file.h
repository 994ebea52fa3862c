// Images inside gzip files, read and written through zlib.
#pragma once

#include <cstdint>
#include <string>

#include "vexl/files/rom_file.h"

struct gzip_header_info {
  std::string name;         // stored name, else the path without ".gz", else the path (255 bytes at most)
  std::uint32_t isize = 0;  // the trailer's size field; 0xFFFFFFFF when the file has no 4 bytes to hold it
};

// Reads the stored name and the trailer's size field; false only when the
// file cannot be opened.
bool read_gzip_header(const std::string& path, gzip_header_info& info);

// The decompressed contents (all members, as gzip -d gives them);
// type gzip, inner_name the header's name.
rom_file read_gzip_file(const std::string& path);

// Replaces file_name with a gzip file (maximum compression) of the image.
// stands_for: a file of a name of its own, as write_rom_file says.
void write_gzip_file(const rom_file& rom, const std::string& stands_for = std::string());
