// The writers -split uses for the pieces of a multi-part cartridge: each
// piece becomes a zip archive of its own inside split_dir.
#pragma once

#include <cstdint>
#include <string>

#include "vexl/files/rom_file.h"

// Writes a new file through the file layer. A file layer failure, or a file
// already present under that name (it is never replaced), becomes the line
// "Error in creating <file_name>" on message_stream instead of an exception.
// Returns whether the file was written.
bool create_output_file(const std::string& file_name, const std::string& inner_name, std::uint32_t size,
                        unsigned char* data, container_type container);

// Writes one piece into split_dir when the database knows its CRC-32:
// "<full name><country/revision>.ZIP" holding "<same name><suffix>" (the
// name made one path component, as renaming makes it), and counts the
// record as found, the piece its kept copy, when that file was written (a
// piece that failed is no copy that makes another one a duplicate). A piece the database does not know is skipped
// without a word. Returns the piece's rom_db slot, 0 when it is unknown.
// split_dir must be set (the batch makes it with -split); it is not changed.
std::uint32_t write_split_part(unsigned char* data, std::uint32_t size, const char* suffix);
