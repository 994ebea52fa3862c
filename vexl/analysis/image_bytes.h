// Reads and writes of an image that never leave it: a byte beyond the end
// reads as 0 and a write there is dropped. Header candidates and fields sit
// at fixed offsets that a short image may not reach.
#pragma once

#include <cstdint>

inline std::uint8_t image_byte(const unsigned char* image, std::uint32_t image_size, std::uint32_t offset) {
  return offset < image_size ? image[offset] : 0;
}

inline void set_image_byte(unsigned char* image, std::uint32_t image_size, std::uint32_t offset,
                           std::uint8_t value) {
  if (offset < image_size) image[offset] = value;
}

// Little-endian 16-bit value at offset.
inline std::uint16_t image_word(const unsigned char* image, std::uint32_t image_size, std::uint32_t offset) {
  return static_cast<std::uint16_t>(image_byte(image, image_size, offset) |
                                     image_byte(image, image_size, offset + 1) << 8);
}

// Byte sum of [offset, offset + length), the part inside the image.
inline std::uint32_t image_byte_sum(const unsigned char* image, std::uint32_t image_size, std::uint32_t offset,
                                    std::uint32_t length) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum += image_byte(image, image_size, offset + i);
  return sum;
}
