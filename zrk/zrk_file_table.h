// The raw file table: one entry per member, back to back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zrk/zrk_format.h"

namespace ZRK {

// Bytes one entry takes in the raw table.
std::size_t raw_entry_size(const zrk_file_entry& entry);

// The raw table of the entries, in their order.
std::string serialise_file_table(const std::vector<zrk_file_entry>& files);

// Parses a raw table of exactly `length` bytes; the entries' data pointers
// stay null. Throws zrk_errors::corrupt when an entry is cut short, has no
// name, or declares more than the format allows (the members together
// above max_total_size), and when bytes are left after the last entry.
std::vector<zrk_file_entry> parse_file_table(const unsigned char* table, std::size_t length);

}  // namespace ZRK
