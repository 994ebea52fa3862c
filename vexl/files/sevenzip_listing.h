// Reading the member list out of what "7za l" prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct archive_listing_entry {
  std::string name;        // as 7za prints it, at most 4096 bytes
  std::uint32_t size = 0;  // uncompressed; 0xFFFFFFFF stands for anything larger
  bool directory = false;  // a folder entry ('D' in the attribute field)
};

// The member lines between the first two separator lines of a listing, in
// listing order. A member line is the fixed-column layout 7za prints: date
// and time (19 columns, blank for a member without a time), attributes,
// uncompressed size, compressed size, and the name from column 53 to the end
// of the line. Lines without that layout are passed over. Empty when either
// separator is missing.
std::vector<archive_listing_entry> parse_7za_listing(const std::string& text);
