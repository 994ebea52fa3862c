// Synthetic images that the database knows: the last four bytes are forged
// so that the image's CRC-32 is a record's key, without changing the byte
// sum, so the internal checksum stays good.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "vexl/digest/crc32.h"

namespace road_test {

// The image must be longer than 64 bytes past its internal header.
inline void forge_crc(std::vector<unsigned char>& image, std::uint32_t wanted_crc) {
  const auto n = static_cast<std::uint32_t>(image.size());
  constexpr std::uint32_t tail = 64;
  const std::uint32_t old_sum = image[n - 4] + image[n - 3] + image[n - 2] + image[n - 1];
  const std::uint32_t prefix = ~crc32_of(image.data(), n - tail, 0xFFFFFFFFu);
  // Moving one unit between two neighbours keeps the sum and changes the
  // forged bytes; try until those sum like the bytes they replace.
  for (std::uint32_t attempt = 0; attempt < 200000; ++attempt) {
    const std::uint32_t i = n - tail + attempt % (tail - 6);
    if (image[i] < 255 && image[i + 1] > 0) {
      ++image[i];
      --image[i + 1];
    }
    const std::uint32_t reg = ~crc32_of(image.data() + n - tail, tail - 4, prefix);
    unsigned char out[4];
    crc32_forge(reg, ~wanted_crc, out);
    if (static_cast<std::uint32_t>(out[0] + out[1] + out[2] + out[3]) == old_sum) {
      for (int k = 0; k < 4; ++k) image[n - 4 + k] = out[k];
      return;
    }
  }
  throw std::runtime_error("no forged tail found");
}

}  // namespace road_test
