#include "vexl/analysis/rom_compare_image.h"

#include "vexl/analysis/interleave.h"

compare_image normalise_for_compare(unsigned char* data, std::uint32_t size) {
  const std::uint32_t header = size % 2048;
  compare_image image{data + header, size - header};
  // Whole megabits, rounded down: the bank moves never reach a partial
  // megabit at the end.
  const std::uint32_t mbits = image.size / 0x20000;
  if (mbits <= 32) {
    deinterleave_rom(image.bytes, image.size, mbits);
  } else {
    swap_rom_halves(image.bytes, image.size, mbits);
    deinterleave_exhirom(image.bytes, image.size, mbits);
  }
  return image;
}
