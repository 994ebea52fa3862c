/*
 * Computes the cartridge's 16-bit checksum while crc32_and_sum runs the CRC-32 over the same bytes
 * in one pass. The type text chooses the rule: BS and SPC7110 images sum every byte with their own
 * adjustments, and sizes that are not whole 32 KB banks are summed plainly. Other sizes are summed
 * as a power-of-two part plus a rest mirrored up to that power. Every branch feeds every byte to
 * the CRC in order. restore_bs_bytes puts back the two header bytes a BS cart had replaced.
 */
#include "vexl/analysis/rom_checksum.h"

#include <cstring>

#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/global_state.h"

namespace {

// Found by doubling while p <= n / 2: for 0x180000 this gives 0x100000, and for n = 0 it gives 1.
std::uint32_t largest_power_of_two_not_above(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// crc32_and_sum takes at most max_rom_size bytes a call; a headerless file
// up to 511 bytes longer than that is still in the buffer, and its CRC-32
// and sum are those of all its bytes.
std::uint32_t whole_crc_and_sum(const unsigned char* data, std::uint32_t length, std::uint32_t& crc) {
  std::uint32_t sum = 0;
  while (length > 0) {
    // A max_rom_size of 0 counts as no limit, and the whole length goes in one piece.
    const std::uint32_t piece = length < max_rom_size || max_rom_size == 0 ? length : max_rom_size;
    sum += crc32_and_sum(data, piece, crc);
    data += piece;
    length -= piece;
  }
  return sum;
}

}  // namespace

std::uint32_t mirrored_checksum(const unsigned char* part, std::uint32_t n, std::uint32_t target, std::uint32_t& crc) {
  // An empty part adds nothing, which ends the recursion.
  if (n == 0) return 0;
  const std::uint32_t q = largest_power_of_two_not_above(n);
  std::uint32_t c = crc32_and_sum(part, q, crc);
  std::uint32_t covered = q;
  if (n > q) {
    c += mirrored_checksum(part + q, n - q, q, crc);
    covered = 2 * q;
  }
  // The sum is doubled until the mirrored part covers target. For 0x300000 bytes the top part is
  // 0x200000, and the 0x100000 rest covers 0x100000 and is doubled once to reach 0x200000, so it
  // counts twice.
  while (covered < target) {
    c = 2 * c;
    covered = 2 * covered;
  }
  // Masked at each level: the low 16 bits of sums and doublings depend only on the low 16 bits of
  // their operands.
  return c & 0xFFFF;
}

std::uint16_t compute_checksum(unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                               const char* chip_text, std::uint32_t& crc, bs_saved_bytes& saved) {
  saved = bs_saved_bytes{};
  // The bound keeps both header writes inside the image. Here the text must be exactly "BS", while
  // the summing rule below applies to any text that starts with BS.
  if (std::strcmp(chip_text, "BS") == 0 && header_offset + internal_header::rom_size < image_size) {
    saved.replaced = true;
    saved.type = image[header_offset + internal_header::type];
    saved.rom_size = image[header_offset + internal_header::rom_size];
    image[header_offset + internal_header::type] = 0x42;
    image[header_offset + internal_header::rom_size] = 0x00;
  }
  std::uint32_t sum;
  if (starts_with(chip_text, "BS")) {
    sum = whole_crc_and_sum(image, image_size, crc);
    // The 48 bytes from 0x10 before the header offset are taken out of the sum again.
    sum -= image_byte_sum(image, image_size, header_offset - 0x10, 48);
  } else if (starts_with(chip_text, "SPC7110")) {
    sum = whole_crc_and_sum(image, image_size, crc);
    if (image_size == 0x300000) sum *= 2;
  } else if (image_size % 0x8000 != 0 || image_size == 0) {
    sum = whole_crc_and_sum(image, image_size, crc);
  } else {
    const std::uint32_t p = largest_power_of_two_not_above(image_size);
    sum = crc32_and_sum(image, p, crc);
    if (image_size > p) sum += mirrored_checksum(image + p, image_size - p, p, crc);
  }
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

void restore_bs_bytes(unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                      const bs_saved_bytes& saved) {
  if (!saved.replaced) return;
  set_image_byte(image, image_size, header_offset + internal_header::type, saved.type);
  set_image_byte(image, image_size, header_offset + internal_header::rom_size, saved.rom_size);
}
