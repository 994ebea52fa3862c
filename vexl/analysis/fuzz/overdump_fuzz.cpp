// Images of any size tiled from the input, so that mirrors and repeats
// abound, through the excess measure and the padding, each in an
// allocation of exactly the size it may use.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexl/analysis/overdump.h"
#include "vexl/analysis/rom_pad.h"
#include "vexl/driver/global_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  static const std::uint32_t offsets[] = {0x7FC0, 0xFFC0, 0x40FFC0};
  const std::uint32_t header_offset = offsets[data[0] % 3];
  max_rom_size = data[0] & 0x80 ? large_max_rom_size : default_max_rom_size;
  const std::uint32_t image_size =
      (static_cast<std::uint32_t>(data[1]) | data[2] << 8 | data[3] << 16) % (max_rom_size + 513);
  const std::uint32_t extra = data[4];
  const std::uint8_t* pattern = data + 5;
  const std::size_t pattern_size = size - 5;

  std::vector<unsigned char> image(image_size);
  std::uint32_t filled = 0;
  for (; filled < image_size && filled < pattern_size; ++filled) image[filled] = pattern[filled];
  while (filled < image_size) {  // doubling copies keep the period
    const std::uint32_t n = std::min(filled, image_size - filled);
    std::memcpy(image.data() + filled, image.data(), n);
    filled += n;
  }
  image.shrink_to_fit();
  const std::uint32_t unit = header_offset == 0x7FC0 ? 0x8000 : 0x10000;
  const std::uint32_t excess = detect_overdump(image.data(), image_size, header_offset);
  if (excess > image_size || (image_size > unit && image_size - excess < unit)) std::abort();

  // Room for the image and a little more, never the full step.
  std::vector<unsigned char> buffer(image.begin(), image.end());
  buffer.resize(image_size + extra * 0x1000);
  buffer.shrink_to_fit();
  std::uint32_t padded_size = image_size;
  pad_image(buffer.data(), padded_size, static_cast<std::uint32_t>(buffer.size()));
  if (padded_size > buffer.size()) std::abort();
  return 0;
}
