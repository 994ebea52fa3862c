// -pad on its own: which sizes grow to which power of two under each
// largest ROM size, the fill byte, and the room the buffer gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/rom_pad.h"
#include "vexl/driver/global_state.h"

namespace {

class Pad : public ::testing::Test {
 protected:
  ~Pad() override { max_rom_size = saved_max_; }

  // Pads `size` random bytes inside an allocation of exactly `room` bytes;
  // returns the new size and checks every byte.
  std::uint32_t pad(std::uint32_t size, std::uint32_t room) {
    std::vector<unsigned char> buffer(room, 0xA5);
    const auto image = vexl_test::random_bytes(size, size);
    std::copy(image.begin(), image.end(), buffer.begin());
    std::uint32_t image_size = size;
    const std::uint32_t added = pad_image(buffer.data(), image_size, room);
    EXPECT_EQ(added, image_size - size);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer.begin())) << "the image itself is kept";
    const unsigned char fill = image.back();
    for (std::uint32_t i = size; i < image_size; ++i)
      if (buffer[i] != fill) {
        ADD_FAILURE() << "byte " << i << " is not the last byte";
        break;
      }
    for (std::uint32_t i = image_size; i < room; ++i)
      if (buffer[i] != 0xA5) {
        ADD_FAILURE() << "byte " << i << " past the padded image was written";
        break;
      }
    return image_size;
  }

  std::uint32_t saved_max_ = max_rom_size;
};

TEST_F(Pad, InBetweenSizesGrowToTheNextPowerOfTwo) {
  struct row {
    std::uint32_t max, size, padded;
  };
  const row rows[] = {
      {0x600000, 0x300000, 0x400000}, {0x600000, 0x60000, 0x80000},   {0x600000, 0x80000, 0x80000},
      {0x600000, 0x500000, 0x500000}, {0x600000, 0x400000, 0x400000}, {0x600000, 0x3FFFFF, 0x400000},
      {0x600000, 0x400001, 0x400001}, {0x600000, 0x4001, 0x8000},     {0x600000, 0x7FFF, 0x8000},
      {0x600000, 0x4000, 0x4000},     {0x600000, 0x3000, 0x3000},     {0x600000, 0x8000, 0x8000},
      {0x600000, 0x8001, 0x10000},    {0x600000, 0x18000, 0x20000},   {0x600000, 0x140000, 0x200000},
      // -64meg: the largest step is still 4 MB.
      {0x800000, 0x500000, 0x500000}, {0x800000, 0x300000, 0x400000}, {0x800000, 0x700000, 0x700000},
      // Small largest sizes: the step stops below them.
      {0x10000, 0x9000, 0x9000},      {0x10001, 0x9000, 0x10000},     {0x8000, 0x5000, 0x5000},
      {0x8001, 0x5000, 0x8000},
  };
  for (const row& r : rows) {
    max_rom_size = r.max;
    EXPECT_EQ(pad(r.size, r.max + 512), r.padded) << std::hex << "max 0x" << r.max << ", size 0x" << r.size;
  }
}

TEST_F(Pad, ImageThatWouldNotFitItsBufferIsLeftAsItIs) {
  max_rom_size = 0x600000;
  EXPECT_EQ(pad(0x60000, 0x7FFFF), 0x60000u);
  EXPECT_EQ(pad(0x60000, 0x80000), 0x80000u);
  EXPECT_EQ(pad(0x60000, 0x60000), 0x60000u);
}

}  // namespace
