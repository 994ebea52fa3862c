// Files that are no proper images: random bytes, all zeros, all 0xFF, tiny
// and empty files, and every size boundary the analysis uses. Each is
// analysed in a buffer of exactly its size, so a read past the end shows
// under the sanitizer build.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/tests/analysis_steps.h"
#include "vexl/driver/global_state.h"

namespace {

using vexl_test::bytes;

const std::vector<std::uint32_t>& sizes() {
  static const std::vector<std::uint32_t> list = {
      0,        1,        2,        100,      511,      512,      513,      0x7FC0,   0x7FE0,   0x7FFF,
      0x8000,   0x8001,   0x8100,   0x8200,   0xFFC0,   0xFFE0,   0xFFFF,   0x10000,  0x10200,  0x20000,
      0x3FE00,  0x40000,  0x40200,  0x300000, 0x300200, 0x400000, 0x400200, 0x40FFE0, 0x410000, 0x420000,
      0x420200, 0x4C0000, 0x500000, 0x600000, 0x600001, 0x6001FF, 0x600200};
  return list;
}

void analyse_all(unsigned char fill, bool random) {
  for (std::uint32_t size : sizes()) {
    SCOPED_TRACE(size);
    // A vector of exactly the file's size: nothing readable beyond it.
    bytes file = random ? vexl_test::random_bytes(size, size) : bytes(size, fill);
    const auto a = analysis_test::analyse(file);
    EXPECT_LE(a.header_size, size);
    EXPECT_LE(a.image_size + a.header_size, size);
    EXPECT_TRUE(a.header_offset == 0x7FC0 || a.header_offset == 0xFFC0 || a.header_offset == 0x40FFC0);
    EXPECT_FALSE(a.chip.empty());
  }
}

TEST(BadInput, AllZeros) { analyse_all(0x00, false); }
TEST(BadInput, AllOnes) { analyse_all(0xFF, false); }
TEST(BadInput, RandomBytes) { analyse_all(0, true); }

TEST(BadInput, VerdictsForUniformImages) {
  bytes zeros(0x8000, 0);
  auto a = analysis_test::analyse(zeros);
  EXPECT_EQ(a.header_kind, "None");
  EXPECT_EQ(a.bank, "Lo");
  EXPECT_EQ(a.checksum_line, "Corrupt, Good 0x0000");
  EXPECT_EQ(a.chip, "Normal");
  EXPECT_EQ(a.size_text, "256 Kb");

  bytes ones(0x8000, 0xFF);
  a = analysis_test::analyse(ones);
  EXPECT_EQ(a.checksum_line, "Corrupt, Bad 0x8000") << "0x8000 bytes of 0xFF sum to 0x7F8000";
  EXPECT_EQ(a.chip, "Normal") << "map byte 0xFF is no BS map";

  bytes header_only(0x8200, 0xFF);
  a = analysis_test::analyse(header_only);
  EXPECT_EQ(a.header_kind, "Exists (type?)");
  EXPECT_EQ(a.image_size, 0x8000u);
}

TEST(BadInput, EmptyAndTinyFiles) {
  for (std::uint32_t size : {0u, 1u}) {
    bytes file(size, 0x41);
    const auto a = analysis_test::analyse(file);
    EXPECT_EQ(a.header_size, 0u);
    EXPECT_EQ(a.image_size, size);
    EXPECT_EQ(a.bank, "Lo");
    EXPECT_EQ(a.size_text, "0 Kb");
    EXPECT_EQ(a.checksum_line, size == 0 ? "Corrupt, Good 0x0000" : "Corrupt, Bad 0x0041");
  }
}

TEST(BadInput, FileJustAboveTheLargestRomWithoutHeader) {
  // 0x600001 bytes whose first 512 bytes sum high: no copier header, an
  // image one byte longer than the largest ROM, refused by the CRC pass.
  bytes file(0x600001, 0xEE);
  const auto a = analysis_test::analyse(file);
  EXPECT_EQ(a.header_size, 0u);
  EXPECT_EQ(a.image_size, 0x600001u);
  EXPECT_EQ(a.checksum, 0);
  EXPECT_EQ(a.crc, 0u);
}

TEST(BadInput, LargestRomWithHeaderFitsExactly) {
  for (std::uint32_t max : {default_max_rom_size, large_max_rom_size}) {
    max_rom_size = max;
    vexl_test::synthetic_rom rom;
    rom.layout = vexl_test::rom_layout::exhirom;
    rom.size = max;
    bytes file = vexl_test::with_copier_header(vexl_test::build_image(rom), vexl_test::copier_kind::swc);
    ASSERT_EQ(file.size(), max + 512u);
    const auto a = analysis_test::analyse(file);
    EXPECT_EQ(a.bank, "Extended Hi");
    EXPECT_EQ(a.checksum_line.substr(0, 7), "Good 0x");
  }
  max_rom_size = default_max_rom_size;
}

}  // namespace
