// Synthetic images that the database knows: the last four bytes are forged
// so that the image's CRC-32 is a record's key, without changing the byte
// sum, so the internal checksum stays good.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "vexl/analysis/fix_table.h"
#include "vexl/digest/crc32.h"

namespace road_test {

// The image must be longer than 64 bytes past its internal header.
inline void forge_crc(std::vector<unsigned char>& image, std::uint32_t wanted_crc) {
  const auto n = static_cast<std::uint32_t>(image.size());
  constexpr std::uint32_t tail = 64;
  const std::uint32_t old_sum = image[n - 4] + image[n - 3] + image[n - 2] + image[n - 1];
  const std::uint32_t prefix = crc32_of(image.data(), n - tail);
  // Moving one unit between two neighbours keeps the sum and changes the
  // forged bytes; try until those sum like the bytes they replace.
  for (std::uint32_t attempt = 0; attempt < 200000; ++attempt) {
    const std::uint32_t i = n - tail + attempt % (tail - 6);
    if (image[i] < 255 && image[i + 1] > 0) {
      ++image[i];
      --image[i + 1];
    }
    const std::uint32_t before = crc32_of(image.data() + n - tail, tail - 4, prefix);
    unsigned char out[4];
    crc32_forge(before, wanted_crc, out);
    if (static_cast<std::uint32_t>(out[0] + out[1] + out[2] + out[3]) == old_sum) {
      for (int k = 0; k < 4; ++k) image[n - 4 + k] = out[k];
      return;
    }
  }
  throw std::runtime_error("no forged tail found");
}

// Sets the four bytes at `at` so that the whole image's CRC-32 is
// wanted_crc: the register is run back from the end to just after them.
inline void forge_crc_at(std::vector<unsigned char>& image, std::uint32_t at, std::uint32_t wanted_crc) {
  unsigned char entry_of_top[256];
  for (unsigned i = 0; i < 256; ++i) entry_of_top[crc32_table[i] >> 24] = static_cast<unsigned char>(i);
  std::uint32_t reg = ~wanted_crc;
  for (std::size_t i = image.size(); i-- > at + 4u;) {
    const unsigned entry = entry_of_top[reg >> 24];
    reg = ((reg ^ crc32_table[entry]) << 8) | ((entry ^ image[i]) & 0xFFu);
  }
  crc32_forge(crc32_of(image.data(), at), ~reg, &image[at]);
}

// A known bad dump that -fix really repairs into its good dump, as CRC-32s
// tell: `repaired` has good_crc, and `bad` differs from it only in the four
// bytes at `free_at`, which the fix writes, and has bad_crc.
struct repair_pair {
  std::vector<unsigned char> bad, repaired;
};
inline repair_pair repairable_image(std::vector<unsigned char> image, std::uint32_t bad_crc, std::uint32_t good_crc,
                                    std::uint32_t free_at) {
  std::uint32_t crc = bad_crc, size = static_cast<std::uint32_t>(image.size());
  if (!apply_fix(crc, image.data(), size, size) || crc != good_crc || size != image.size())
    throw std::runtime_error("no fix of this size from that CRC-32 to this one");
  forge_crc(image, good_crc);
  repair_pair pair{image, image};
  forge_crc_at(pair.bad, free_at, bad_crc);
  return pair;
}

}  // namespace road_test
