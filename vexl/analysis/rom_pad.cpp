/*
 * Grows an image whose size lies strictly between two powers of two up to the higher one, filling
 * with its last byte. Sizes of 16 KB or less, exact powers, and images that would not fit are left
 * alone and return 0.
 */
#include "vexl/analysis/rom_pad.h"

#include <cstring>

#include "vexl/driver/global_state.h"

std::uint32_t pad_image(unsigned char* image, std::uint32_t& image_size, std::uint32_t room) {
  if (max_rom_size <= 0x8000) return 0;
  std::uint32_t lo = 0x4000, hi = 0x8000;
  while (!(lo < image_size && image_size < hi)) {
    if (2ull * hi >= max_rom_size) return 0;
    lo = hi;
    hi *= 2;
  }
  if (hi > room) return 0;
  const std::uint32_t added = hi - image_size;
  std::memset(image + image_size, image[image_size - 1], added);
  image_size = hi;
  return added;
}
