/*
 * Walks an extra field as a run of blocks: a 2-byte little-endian id, a 2-byte little-endian
 * length, then that many bytes. Id 0x0001 is the zip64 block that both functions look for.
 */
#include "vexl/files/zip_extra_field.h"

#include <cstdint>

#include "vexl/digest/byte_order.h"

bool carried_extra_field(const std::vector<char>& stored, std::size_t appended, std::vector<char>& carried) {
  carried.clear();
  std::size_t at = 0;
  while (at + 4 <= stored.size()) {
    const auto* field = reinterpret_cast<const std::uint8_t*>(stored.data() + at);
    const std::size_t end = at + 4 + load_le16(field + 2);
    // A block whose length runs past the end stops the walk here. The block and everything after
    // it are treated as the damaged tail below.
    if (end > stored.size()) break;
    if (load_le16(field) != 0x0001)
      carried.insert(carried.end(), stored.begin() + static_cast<long>(at), stored.begin() + static_cast<long>(end));
    at = end;
  }
  if (at < stored.size()) {
    if (appended != 0) return false;
    carried.insert(carried.end(), stored.begin() + static_cast<long>(at), stored.end());
  }
  // For example, a 12-byte field holding only a zip64 block carries nothing, so it always passes.
  return carried.size() + appended <= 0xFFFF;
}

bool comment_found_after(const std::vector<char>& extra) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const auto* field = reinterpret_cast<const std::uint8_t*>(extra.data() + at);
    if (load_le16(field) == 0x0001) return false;
    at += 4 + load_le16(field + 2);
  }
  // This is false when a length overshoots the end or 1 to 3 bytes are left over, as well as on a
  // zip64 block.
  return at == extra.size();
}
