/*
 * Lays out each entry as name, 0x00, comment, 0x00, then twelve big-endian bytes of size, CRC-32,
 * DOS date and DOS time. Parsing walks the same layout with bounds checks and refuses anything
 * malformed.
 */
#include "zrk/zrk_file_table.h"

#include <cstring>

#include "zrk/zrk_refusal.h"

namespace ZRK {

std::size_t raw_entry_size(const zrk_file_entry& entry) {
  // entry_fixed_size counts both terminators plus the twelve fixed bytes: name "a.bin" with an
  // empty comment takes 5 + 0 + 14 = 19 bytes.
  return entry.name.size() + entry.comment.size() + entry_fixed_size;
}

std::string serialise_file_table(const std::vector<zrk_file_entry>& files) {
  std::string table;
  for (const zrk_file_entry& e : files) {
    table += e.name;
    table += '\0';
    table += e.comment;
    table += '\0';
    unsigned char fixed[12];
    store_be32(fixed, e.size);
    store_be32(fixed + 4, e.crc32);
    store_be16(fixed + 8, e.dos_date);
    store_be16(fixed + 10, e.dos_time);
    table.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
  }
  return table;
}

namespace {

// The text up to the next 0x00 inside [at, end); the 0x00 must be there.
std::string terminated_text(const unsigned char*& at, const unsigned char* end) {
  // The search is bounded by `end`, so a missing terminator cannot read past the table.
  const void* zero = std::memchr(at, 0, static_cast<std::size_t>(end - at));
  if (zero == nullptr) ZRK_REFUSE("table text without its 0x00");
  const unsigned char* stop = static_cast<const unsigned char*>(zero);
  std::string text(reinterpret_cast<const char*>(at), static_cast<std::size_t>(stop - at));
  // The caller's pointer moves past the terminator, ready for the next field.
  at = stop + 1;
  return text;
}

}  // namespace

std::vector<zrk_file_entry> parse_file_table(const unsigned char* table, std::size_t length) {
  std::vector<zrk_file_entry> files;
  const unsigned char* at = table;
  const unsigned char* const end = table + length;
  std::uint64_t total = 0;
  // Only an exact finish at `end` ends the loop; leftover bytes are refused. A zero-length table
  // gives no entries.
  while (at != end) {
    zrk_file_entry e;
    e.name = terminated_text(at, end);
    // The comment may be empty; the name may not.
    if (e.name.empty()) ZRK_REFUSE("table entry without a name");
    e.comment = terminated_text(at, end);
    if (end - at < 12) ZRK_REFUSE("table entry cut short");
    e.size = load_be32(at);
    e.crc32 = load_be32(at + 4);
    e.dos_date = load_be16(at + 8);
    e.dos_time = load_be16(at + 10);
    at += 12;
    // The sum is kept in 64 bits so it cannot wrap: two sizes of 0x80000000 total 0x100000000,
    // which exceeds max_total_size.
    total += e.size;
    if (total > max_total_size) ZRK_REFUSE("members' sizes add up past 4 GiB");
    files.push_back(std::move(e));
  }
  return files;
}

}  // namespace ZRK
