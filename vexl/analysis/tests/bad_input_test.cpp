// Files that are no proper images: random bytes, all zeros, all 0xFF, tiny
// and empty files, and every size boundary the analysis uses, through the
// whole analysis road with every option that reads or changes the image.
// Each file lies in a buffer of exactly its size (so a read or write past
// the end shows under the sanitizer build), and again in the shared buffer,
// where the image may grow.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/tests/road_fixture.h"
#include "vexl/analysis/vexl_header.h"
#include "vexl/driver/global_state.h"

namespace {

using road_test::field;
using vexl_test::bytes;

std::string zlib_crc_text(const bytes& data) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc32(0L, data.data(), static_cast<uInt>(data.size()))));
  return text;
}

const std::vector<std::uint32_t>& sizes() {
  static const std::vector<std::uint32_t> list = {
      0,        1,        2,        100,      511,      512,      513,      0x7FC0,   0x7FE0,   0x7FFF,
      0x8000,   0x8001,   0x8100,   0x8200,   0xFFC0,   0xFFE0,   0xFFFF,   0x10000,  0x10200,  0x20000,
      0x3FE00,  0x40000,  0x40200,  0x300000, 0x300200, 0x400000, 0x400200, 0x40FFE0, 0x410000, 0x420000,
      0x420200, 0x4C0000, 0x500000, 0x600000, 0x600001, 0x6001FF, 0x600200};
  return list;
}

void every_option() {
  options.deinterleave = 1;
  options.fix = 1;
  options.add_header = 1;
  options.add_vexl_header = 1;
  options.add_special_header = 1;
  options.modify_internal_name = 1;
  options.hash_md5 = options.hash_sha1 = options.hash_sha256 = options.hash_sha512 = 1;
  options.hash_ripemd = options.hash_tiger = options.hash_whirlpool = 1;
  options.sort_flags = 0x3FF;
}

// What every entry has, whatever the bytes.
void expect_whole_report(const road_test::outcome& o) {
  EXPECT_NE(o.report.find("Internal ROM Info"), std::string::npos);
  EXPECT_NE(o.report.find("Whirlpool: "), std::string::npos);
  const std::string bank = field(o.report, "Internal ROM Info", "Bank");
  EXPECT_TRUE(bank == "LoROM" || bank == "HiROM" || bank == "Extended HiROM") << bank;
  EXPECT_NE(field(o.report, "Internal ROM Info", "Type"), "");
}

void analyse_all(unsigned char fill, bool random) {
  road_test::road road;
  use_info2_format();
  every_option();
  for (std::uint32_t size : sizes()) {
    SCOPED_TRACE(size);
    const bytes file = random ? vexl_test::random_bytes(size, size) : bytes(size, fill);
    {
      // A buffer of exactly the file's size: nothing may grow into it.
      bytes exact = file;
      road_test::outcome o;
      o.file = {"f", "f", size, container_type::uncompressed, exact.empty() ? nullptr : exact.data()};
      if (size == 0) {
        static unsigned char none[1];
        o.file.data = none;
      }
      o.result = road_test::road::run_on(o.file, "NAME\n", o);
      EXPECT_LE(o.file.size, size) << "grown past its buffer";
      expect_whole_report(o);
    }
    {
      // The shared buffer, with room for a copier header in front.
      const road_test::outcome o = road.run(file, "f", "NAME\n");
      EXPECT_LE(o.file.size, max_rom_size + 512u);
      expect_whole_report(o);
    }
  }
}

TEST(BadInput, AllZeros) { analyse_all(0x00, false); }
TEST(BadInput, AllOnes) { analyse_all(0xFF, false); }
TEST(BadInput, RandomBytes) { analyse_all(0, true); }

TEST(BadInput, VerdictsForUniformImages) {
  road_test::road road;
  use_info2_format();
  auto o = road.run(bytes(0x8000, 0));
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Header"), "None");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Bank"), "LoROM");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Checksum"), "Corrupt, Good 0x0000");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Type"), "Normal");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "ROM"), "256 Kb");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Name"), "_____________________");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Company"), "Unlicensed");

  o = road.run(bytes(0x8000, 0xFF));
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Checksum"), "Corrupt, Bad 0x8000")
      << "0x8000 bytes of 0xFF sum to 0x7F8000";
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Type"), "Normal") << "map byte 0xFF is no BS map";
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Country"), "Unknown");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Revision"), "1.0");

  o = road.run(bytes(0x8200, 0xFF));
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Header"), "Exists (type?)");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "ROM"), "256 Kb");
}

TEST(BadInput, EmptyAndTinyFiles) {
  road_test::road road;
  use_info2_format();
  for (std::uint32_t size : {0u, 1u}) {
    const auto o = road.run(bytes(size, 0x41));
    EXPECT_EQ(o.result, analysis_unchanged);
    EXPECT_EQ(field(o.report, "Internal ROM Info", "Header"), "None");
    EXPECT_EQ(field(o.report, "Internal ROM Info", "Bank"), "LoROM");
    EXPECT_EQ(field(o.report, "Internal ROM Info", "ROM"), "0 Kb");
    EXPECT_EQ(field(o.report, "Internal ROM Info", "Checksum"), size == 0 ? "Corrupt, Good 0x0000" : "Corrupt, Bad 0x0041");
    EXPECT_EQ(field(o.report, "Hashes", "CRC32"), size == 0 ? "00000000" : "D3D99E8B") << "zlib's crc32 of \"A\"";
  }
}

TEST(BadInput, FileJustAboveTheLargestRomWithoutHeader) {
  // 0x600001 bytes whose first 512 bytes sum high: no copier header, an
  // image one byte longer than the largest ROM. Its CRC-32 and checksum
  // are still those of all its bytes: 0x600000 x 0xEE adds nothing to the
  // low 16 bits, the last byte adds 0xEE.
  road_test::road road;
  use_info2_format();
  options.add_header = 1;
  const bytes file(0x600001, 0xEE);
  const auto o = road.run(file);
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Header"), "None");
  EXPECT_EQ(field(o.report, "Hashes", "CRC32"), zlib_crc_text(file));
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Checksum"), "Corrupt, Bad 0x00EE");
  // No copier header fits in front of it: the file stays as it is.
  EXPECT_EQ(o.result, analysis_unchanged);
  EXPECT_EQ(o.file.size, 0x600001u);
  EXPECT_EQ(o.messages, "No room for a copier header in roms/test.smc\n");
}

TEST(BadInput, LargestRomGetsAHeaderThatFitsExactly) {
  for (std::uint32_t max : {default_max_rom_size, large_max_rom_size}) {
    SCOPED_TRACE(max);
    road_test::road road(max);
    use_info2_format();
    options.add_vexl_header = options.add_header = 1;
    vexl_test::synthetic_rom rom;
    rom.layout = vexl_test::rom_layout::exhirom;
    rom.size = max;
    const bytes image = vexl_test::build_image(rom);
    const auto o = road.run(image);
    EXPECT_EQ(field(o.report, "Internal ROM Info", "Bank"), "Extended HiROM");
    EXPECT_EQ(field(o.report, "Internal ROM Info", "Checksum").substr(0, 7), "Good 0x");
    ASSERT_EQ(o.result, analysis_write_back);
    ASSERT_EQ(o.file.size, max + 512u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), o.data.begin() + 512));
    const char* kind = "Exists (type?)";
    EXPECT_TRUE(check_vexl_header(o.data.data(), kind));
  }
}

}  // namespace
