// Synthetic dumps of the three multi-part carts: random bytes with the
// cart's internal name, and the last four bytes of chosen ranges forged so
// that each range's CRC-32 is a wanted value (a database key, or the cart's
// own check value).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/digest/crc32.h"

namespace split_test {

using vexl_test::bytes;

enum class cart { base_cassette, g_next, same_game };

struct cart_layout {
  const char* internal_name;
  std::uint32_t name_offset;
  std::uint32_t checked_length;  // the start whose CRC-32 identifies the cart
  std::uint32_t checked_crc;
  const char* zip_name;
  const char* member_name;
  std::uint32_t first_part_length;
};

inline cart_layout layout_of(cart which) {
  switch (which) {
    case cart::base_cassette:
      return {"ADD-ON BASE CASSETE", 0x7FC0, 0x100000, 0x92A3D4F2u, "STBIOS.ZIP", "STBIOS.BIN", 0x40000};
    case cart::g_next:
      return {"SFC SDGUNDAMGNEXT", 0x7FC0, 0x180000, 0x845E420Du, "G-NEXT.ZIP", "G-NEXT.SFC", 0x180000};
    case cart::same_game:
    default:
      return {"Same Game Tsume Game", 0xFFC0, 0x100000, 0x133E1C5Bu, "SAMEGAME.ZIP", "SAMEGAME.SFC", 0x100000};
  }
}

// Rewrites the last four bytes of [offset, offset + length) so that the
// range's CRC-32 becomes wanted.
inline void forge_range(bytes& image, std::uint32_t offset, std::uint32_t length, std::uint32_t wanted) {
  crc32_forge(crc32_of(image.data() + offset, length - 4), wanted, image.data() + offset + length - 4);
}

struct forged_range {
  std::uint32_t offset;
  std::uint32_t length;
  std::uint32_t crc;
};

// An image of `size` bytes that the split recognises as `which` (unless
// size is below its gate), with the further ranges forged after the
// cart's own check range.
inline bytes cart_image(cart which, std::uint32_t size, const std::vector<forged_range>& parts,
                        std::uint32_t seed = 11) {
  const cart_layout layout = layout_of(which);
  bytes image = vexl_test::random_bytes(size, seed);
  std::memcpy(&image[layout.name_offset], layout.internal_name, std::strlen(layout.internal_name));
  // The base cassette's BIOS part is the database record of its own.
  if (which == cart::base_cassette) forge_range(image, 0, 0x40000, 0x9B4CA911u);
  forge_range(image, 0, layout.checked_length, layout.checked_crc);
  for (const forged_range& part : parts) forge_range(image, part.offset, part.length, part.crc);
  return image;
}

inline bytes slice(const bytes& image, std::uint32_t offset, std::uint32_t length) {
  return bytes(image.begin() + offset, image.begin() + offset + length);
}

}  // namespace split_test
