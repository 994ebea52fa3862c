#include "vexl/analysis/multipart_cart.h"

#include <cstring>
#include <string>

#include "vexl/analysis/analysis_results.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/split_parts.h"

namespace {

struct cart_part {
  std::uint32_t offset;
  std::uint32_t length;
};

struct special_cart {
  const char* internal_name;  // compared over its length, without a zero
  std::uint32_t name_offset;
  std::uint32_t min_mbit;
  std::uint32_t checked_length;  // the start of the image whose CRC-32 is tested
  std::uint32_t checked_crc;
  const char* zip_name;
  const char* member_name;
  std::uint32_t first_part_length;
  const char* part_suffix;
  cart_part parts[4];
  unsigned part_count;
};

// Tested in this order.
const special_cart special_carts[] = {
    {"ADD-ON BASE CASSETE", 0x7FC0, 9, 0x100000, 0x92A3D4F2u, "STBIOS.ZIP", "STBIOS.BIN", 0x40000, ".ST",
     {{0x100000, 0x80000}, {0x180000, 0x80000}, {0x200000, 0x80000}, {0x100000, 0x100000}}, 4},
    // Its pack starts at 4 MB, not where the first part ends.
    {"SFC SDGUNDAMGNEXT", 0x7FC0, 14, 0x180000, 0x845E420Du, "G-NEXT.ZIP", "G-NEXT.SFC", 0x180000, ".BS",
     {{0x400000, 0x80000}}, 1},
    {"Same Game Tsume Game", 0xFFC0, 9, 0x100000, 0x133E1C5Bu, "SAMEGAME.ZIP", "SAMEGAME.SFC", 0x100000, ".BS",
     {{0x100000, 0x80000}, {0x200000, 0x80000}}, 2},
};

bool matches(const special_cart& cart, const unsigned char* image, std::uint32_t image_size,
             std::uint32_t mbit_count) {
  const std::uint32_t name_length = static_cast<std::uint32_t>(std::strlen(cart.internal_name));
  if (image_size < cart.name_offset + name_length ||
      std::memcmp(image + cart.name_offset, cart.internal_name, name_length) != 0)
    return false;
  // The size gates lie beyond the checked lengths, so the CRC-32 never
  // reads past the image.
  if (mbit_count < cart.min_mbit || image_size < cart.checked_length) return false;
  return crc32_of(image, cart.checked_length) == cart.checked_crc;
}

}  // namespace

bool split_special_cart(unsigned char* image, std::uint32_t image_size, std::uint32_t mbit_count) {
  for (const special_cart& cart : special_carts) {
    if (!matches(cart, image, image_size, mbit_count)) continue;
    // The fixed part is written whatever the database says about it.
    create_output_file(std::string(split_dir) + cart.zip_name, cart.member_name, cart.first_part_length, image,
                       container_type::zip);
    for (unsigned i = 0; i < cart.part_count; ++i) {
      const cart_part& part = cart.parts[i];
      // The gates admit images shorter than the farthest part; what lies
      // beyond the image is no part of the file.
      if (part.offset > image_size || part.length > image_size - part.offset) continue;
      current_rom_index = write_split_part(image + part.offset, part.length, cart.part_suffix);
    }
    return true;
  }
  return false;
}
