// Bank permutations, the halves swap of large images, and the detections'
// corner cases: kind 8's size rule, images above 32 Mbit recorded without
// re-ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/interleave.h"
#include "vexl/analysis/internal_header.h"

namespace {

using vexl_test::bytes;

// Each bank filled with its own number, so a bank's content names it.
bytes numbered_banks(std::uint32_t n) {
  bytes image(n * bank_size);
  for (std::uint32_t b = 0; b < n; ++b) std::fill_n(image.begin() + b * bank_size, bank_size, static_cast<unsigned char>(b));
  return image;
}

std::vector<std::uint32_t> bank_order(const bytes& image) {
  std::vector<std::uint32_t> order;
  for (std::size_t b = 0; b < image.size() / bank_size; ++b) order.push_back(image[b * bank_size]);
  return order;
}

TEST(PermuteBanks, PutsBankTOfPAtP) {
  std::mt19937 gen(3);
  for (std::uint32_t n : {1u, 2u, 4u, 7u, 32u, 96u, 128u}) {
    bank_table t(n);
    for (std::uint32_t i = 0; i < n; ++i) t[i] = static_cast<std::uint8_t>(i);
    std::shuffle(t.begin(), t.end(), gen);
    bytes image = numbered_banks(n);
    permute_banks(image.data(), t, n);
    const auto order = bank_order(image);
    for (std::uint32_t p = 0; p < n; ++p) EXPECT_EQ(order[p], t[p]) << "n " << n << " p " << p;
  }
}

TEST(PermuteBanks, IdentityLeavesImageUntouched) {
  bytes image = vexl_test::random_bytes(16 * bank_size, 9);
  const bytes before = image;
  bank_table t(16);
  for (std::uint32_t i = 0; i < 16; ++i) t[i] = static_cast<std::uint8_t>(i);
  permute_banks(image.data(), t, 16);
  EXPECT_EQ(image, before);
}

TEST(BankTables, UfoAndOddFirstAreInverses) {
  for (std::uint32_t m : {1u, 8u, 12u, 24u, 32u}) {
    bytes image = numbered_banks(4 * m);
    const bytes before = image;
    permute_banks(image.data(), ufo_table(m), 4 * m);
    EXPECT_NE(image, before);
    permute_banks(image.data(), odd_first_table(m), 4 * m);
    EXPECT_EQ(image, before) << m;
  }
  const auto t = ufo_table(2);
  EXPECT_EQ(std::vector<int>(t.begin(), t.end()), (std::vector<int>{4, 0, 5, 1, 6, 2, 7, 3}));
}

TEST(BankTables, SuperFxTableAsListed) {
  const std::vector<int> first_mb = {0,  1,  8,  9,  16, 17, 24, 25, 2,  3,  10, 11, 18, 19, 26, 27,
                                     4,  5,  12, 13, 20, 21, 28, 29, 6,  7,  14, 15, 22, 23, 30, 31};
  const auto t = super_fx_table(16);
  ASSERT_EQ(t.size(), 64u);
  for (std::size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(t[i], first_mb[i]) << i;
    EXPECT_EQ(t[32 + i], first_mb[i] + 32) << i;
  }
}

// The 4-byte word exchanges as first described for the halves swap.
void word_exchange(unsigned char* image, std::uint32_t mbits) {
  const std::uint32_t d = mbits * 0x20000 - 0x400000;
  for (std::uint32_t i = 0; i <= 0x3FFFFC; i += 4) std::swap_ranges(image + i, image + i + 4, image + d + i);
}

// An image over 32 Mbit whose only valid header sits at 0xFFC0 with a
// HiROM map byte, so the halves swap happens.
bytes swappable_image(std::uint32_t mbits) {
  bytes image = vexl_test::random_bytes(mbits * 0x20000, mbits);
  image[0xFFD5] = 0x21;
  image[0xFFDC] = 0x34;
  image[0xFFDD] = 0x12;
  image[0xFFDE] = 0xCB;
  image[0xFFDF] = 0xED;
  return image;
}

TEST(SwapRomHalves, EqualsTheWordExchangeWhereTheRestDivides32Mbit) {
  for (std::uint32_t mbits : {33u, 36u, 40u, 48u, 64u}) {
    bytes image = swappable_image(mbits);
    bytes expected = image;
    word_exchange(expected.data(), mbits);
    interleave_kind = 0;
    swap_rom_halves(image.data(), static_cast<std::uint32_t>(image.size()), mbits);
    EXPECT_EQ(interleave_kind, 5u);
    EXPECT_TRUE(image == expected) << mbits << " Mbit";
  }
}

TEST(SwapRomHalves, IsATrueRotationForEverySize) {
  for (std::uint32_t mbits : {38u, 42u, 44u, 46u}) {
    const bytes original = swappable_image(mbits);
    bytes image = original;
    interleave_kind = 0;
    swap_rom_halves(image.data(), static_cast<std::uint32_t>(image.size()), mbits);
    const std::uint32_t d = mbits * 0x20000 - 0x400000;
    EXPECT_TRUE(std::equal(original.begin() + d, original.end(), image.begin())) << "last 4 MB in front";
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + d, image.begin() + 0x400000))
        << "the rest behind, in order";
    bytes word_swapped = original;
    word_exchange(word_swapped.data(), mbits);
    EXPECT_FALSE(word_swapped == image) << "the word exchanges scramble " << mbits << " Mbit";
  }
}

TEST(SwapRomHalves, ValidExHiRomHeaderMeansNoSwap) {
  bytes image = swappable_image(40);
  image[0x40FFDC] = 0;
  image[0x40FFDD] = 0;
  image[0x40FFDE] = 0xFF;
  image[0x40FFDF] = 0xFF;
  const bytes before = image;
  interleave_kind = 0;
  swap_rom_halves(image.data(), static_cast<std::uint32_t>(image.size()), 40);
  EXPECT_EQ(interleave_kind, 0u);
  EXPECT_TRUE(image == before);
}

// An image of m megabits (at least 1) whose one valid header is a LoROM-type
// header at the HiROM place, with ROM size byte r.
bytes stupid_candidate(std::uint32_t m, std::uint8_t r) {
  bytes image(m * 0x20000, 0);
  const std::uint32_t h = 0xFFC0;
  image[h + 0x15] = 0x20;
  image[h + 0x17] = r;
  image[h + 0x19] = 1;
  image[h + 0x1C] = 0xFF;
  image[h + 0x1D] = 0xFF;
  return image;
}

bool kind8(std::uint32_t m, std::uint8_t r) {
  bytes image = stupid_candidate(m, r);
  interleave_kind = 0;
  deinterleave_rom(image.data(), static_cast<std::uint32_t>(image.size()), m);
  return interleave_kind == 8;
}

TEST(DeinterleaveRom, StupidLoRomSizeRule) {
  // r = 7 .. 12 need 1, 2, 5, 10, 20, 40 Mbit.
  const std::uint32_t need[] = {1, 2, 5, 10, 20, 40};
  for (int r = 7; r <= 12; ++r) {
    const std::uint32_t m = need[r - 7];
    EXPECT_TRUE(kind8(m, static_cast<std::uint8_t>(r))) << "r " << r;
    if (m > 1) {
      EXPECT_FALSE(kind8(m - 1, static_cast<std::uint8_t>(r))) << "r " << r;
    }
  }
  // The product kept to 32 bits turns negative for these: they always pass.
  for (int r : {4, 6, 0x24, 0x26, 0xE4, 0xE6}) EXPECT_TRUE(kind8(1, static_cast<std::uint8_t>(r))) << "r " << r;
  // Others never do.
  for (int r : {0, 5, 13, 0x1F, 0x25, 0xFF}) EXPECT_FALSE(kind8(64, static_cast<std::uint8_t>(r))) << "r " << r;
}

TEST(DeinterleaveRom, KindsRecordedWithoutReorderingLeaveTheImageWhole) {
  // Kind 8 at 40 Mbit: recorded, the image neither re-ordered nor halved.
  bytes image = stupid_candidate(40, 12);
  for (std::size_t i = 0x20000; i < image.size(); i += 4096) image[i] = static_cast<unsigned char>(i >> 12);
  const bytes before = image;
  std::uint32_t size = static_cast<std::uint32_t>(image.size()), mbits = 40;
  interleave_kind = 0;
  choose_internal_header(image.data(), size, mbits);
  EXPECT_EQ(interleave_kind, 8u);
  EXPECT_EQ(size, before.size()) << "never halve an image that was not re-ordered";
  EXPECT_EQ(mbits, 40u);
  EXPECT_TRUE(image == before);

  // Kind 8 on 64 KB, no whole megabit: the bank table is empty, so the
  // image is neither re-ordered nor halved.
  bytes small = stupid_candidate(1, 4);
  small.resize(0x10000);
  for (std::size_t i = 0x8000; i < small.size(); i += 1024) small[i] = static_cast<unsigned char>(i >> 10);
  const bytes small_before = small;
  size = static_cast<std::uint32_t>(small.size());
  mbits = 0;
  interleave_kind = 0;
  EXPECT_EQ(choose_internal_header(small.data(), size, mbits), 0xFFC0u);
  EXPECT_EQ(interleave_kind, 8u);
  EXPECT_EQ(size, 0x10000u);
  EXPECT_EQ(mbits, 0u);
  EXPECT_TRUE(small == small_before);

  // Kind 1 at 40 Mbit: a LoROM header in the middle, recorded only.
  bytes mid = vexl_test::random_bytes(40 * 0x20000, 77);
  const std::uint32_t h = 40 * 0x10000 + 0x7FC0;
  mid[h + 0x19] = 1;
  mid[h + 0x1C] = 0x00;
  mid[h + 0x1D] = 0x00;
  mid[h + 0x1E] = 0xFF;
  mid[h + 0x1F] = 0xFF;
  const bytes mid_before = mid;
  interleave_kind = 0;
  deinterleave_rom(mid.data(), static_cast<std::uint32_t>(mid.size()), 40);
  EXPECT_EQ(interleave_kind, 1u);
  EXPECT_TRUE(mid == mid_before);
}

TEST(DeinterleaveRom, ImageInOrderIsLeftAlone) {
  for (auto layout : {vexl_test::rom_layout::lorom, vexl_test::rom_layout::hirom}) {
    vexl_test::synthetic_rom rom;
    rom.layout = layout;
    rom.size = 0x200000;
    bytes image = vexl_test::build_image(rom);
    const bytes before = image;
    interleave_kind = 0;
    deinterleave_rom(image.data(), static_cast<std::uint32_t>(image.size()), 16);
    EXPECT_EQ(interleave_kind, 0u);
    EXPECT_TRUE(image == before);
  }
}

TEST(DeinterleaveRom, HiRomMapByteRepeatedInTheNameIsNotMoved) {
  // A valid header at 0x7FC0 with map byte 0x21 whose name ends in '!'
  // (0x21) is taken as it stands.
  vexl_test::synthetic_rom rom;
  rom.size = 0x100000;
  rom.map = 0x21;
  rom.name = "NAME ENDING IN!!";
  rom.name.resize(21, '!');
  bytes image = vexl_test::build_image(rom);
  const bytes before = image;
  interleave_kind = 0;
  deinterleave_rom(image.data(), static_cast<std::uint32_t>(image.size()), 8);
  EXPECT_EQ(interleave_kind, 0u);
  EXPECT_TRUE(image == before);
}

}  // namespace
