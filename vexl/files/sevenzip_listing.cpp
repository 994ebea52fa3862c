#include "vexl/files/sevenzip_listing.h"

#include <cstddef>

namespace {

// The separator 7za draws under its column titles and again under the last
// member. Versions differ in how far the name column's dashes run, so a
// line that starts with this and goes on with dashes only is one too.
const std::string separator = "------------------- ----- ------------ ------------  ------------";

constexpr std::size_t attribute_column = 20;
constexpr std::size_t size_column = 26;   // 12 columns, right-aligned
constexpr std::size_t size_width = 12;
constexpr std::size_t name_column = 53;
constexpr std::size_t max_name = 4096;

bool is_separator(const std::string& text, std::size_t start, std::size_t end) {
  if (end - start < separator.size() || text.compare(start, separator.size(), separator) != 0) return false;
  for (std::size_t i = start + separator.size(); i < end; ++i)
    if (text[i] != '-') return false;
  return true;
}

// The blanks that frame the fields of a member line.
bool has_member_layout(const std::string& line) {
  return line.size() > name_column && line[19] == ' ' && line[25] == ' ' && line[38] == ' ' && line[51] == ' ' &&
         line[52] == ' ';
}

// The uncompressed size: blanks, then decimal digits up to the end of its
// columns. A size beyond 32 bits is kept as 0xFFFFFFFF, which no size
// check accepts, rather than wrapped round to a small one.
bool read_size(const std::string& line, std::uint32_t& size) {
  std::size_t i = size_column, end = size_column + size_width;
  while (i < end && line[i] == ' ') ++i;
  if (i == end) return false;
  std::uint64_t value = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(line[i] - '0');
    if (value > 0xFFFFFFFFu) value = 0x100000000u;
  }
  size = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

std::vector<archive_listing_entry> parse_7za_listing(const std::string& text) {
  std::vector<archive_listing_entry> entries;
  bool inside = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (is_separator(text, start, end)) {
      if (inside) return entries;
      inside = true;
    } else if (inside) {
      const std::string line = text.substr(start, end - start);
      archive_listing_entry entry;
      if (has_member_layout(line) && read_size(line, entry.size)) {
        entry.name = line.substr(name_column, max_name);
        entry.directory = line[attribute_column] == 'D';
        entries.push_back(std::move(entry));
      }
    }
    start = end + 1;
  }
  // No closing separator: the listing was cut off, so none of it counts.
  return {};
}
