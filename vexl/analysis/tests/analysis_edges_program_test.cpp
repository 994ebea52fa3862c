// Images at the edges of what the analysis takes, through the real vexl
// program: a headerless file just longer than the largest ROM, and a 64 KB
// image that passes the "Stupid LoROM to Hi" test with nothing to re-order.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/driver/tests/program_run.h"

namespace {

using program_test::run_vexl_in;
using vexl_test::bytes;
using vexl_test::read_file;
using vexl_test::temp_dir;
using vexl_test::write_file;

std::string hex(unsigned value, int digits) {
  char text[9];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string zlib_crc_text(const bytes& data) {
  return hex(static_cast<unsigned>(crc32(0L, data.data(), static_cast<uInt>(data.size()))), 8);
}

unsigned sum16(const bytes& data) {
  unsigned sum = 0;
  for (unsigned char b : data) sum += b;
  return sum & 0xFFFF;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(AnalysisProgram, FileJustLongerThanTheLargestRomShowsItsOwnCrc32) {
  const struct {
    const char* options;
    std::uint32_t size;
  } cases[] = {{"", 0x600001}, {"", 0x6001FF}, {"-64meg ", 0x800001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // 0xEE throughout keeps the first 512 bytes from reading as a copier
    // header; the last bytes differ, so a CRC or sum that misses them shows.
    bytes file(c.size, 0xEE);
    for (std::uint32_t i = c.size - 0x40; i < c.size; ++i) file[i] = static_cast<unsigned char>(i * 7);
    temp_dir dir;
    write_file(dir.file("big.smc"), file);
    const auto r = run_vexl_in(dir.path(), std::string(c.options) + "big.smc");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "     Header: None ")) << r.out;
    EXPECT_TRUE(has(r.out, "      CRC32: " + zlib_crc_text(file) + "\n")) << r.out;
    // Not a whole number of banks: the checksum is the sum of every byte.
    EXPECT_TRUE(has(r.out, "   Checksum: Corrupt, Bad 0x" + hex(sum16(file), 4) + " ")) << r.out;
    EXPECT_EQ(read_file(dir.file("big.smc")), file);
  }
}

TEST(AnalysisProgram, StupidLoRomToHiOnSixtyFourKilobytesIsNotHalved) {
  // The one valid header is a LoROM-type header at the HiROM place with a
  // ROM size byte that passes at any size; 64 KB has no whole megabit, so
  // no bank is re-ordered and nothing may be halved.
  bytes image(0x10000, 0);
  image[0xFFD5] = 0x20;
  image[0xFFD7] = 4;
  image[0xFFD9] = 1;
  image[0xFFDC] = image[0xFFDD] = 0xFF;
  for (std::size_t i = 0x8000; i < 0xFF00; i += 1024) image[i] = static_cast<unsigned char>(i >> 10);
  temp_dir dir;
  write_file(dir.file("k8.smc"), image);
  for (const char* options : {"", "-deint "}) {
    SCOPED_TRACE(options);
    const auto r = run_vexl_in(dir.path(), std::string(options) + "k8.smc");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "Interleaved: Stupid LoROM to Hi ")) << r.out;
    EXPECT_TRUE(has(r.out, "Bank: HiROM\n")) << r.out;
    EXPECT_TRUE(has(r.out, " ROM: 512 Kb\n")) << r.out;
    EXPECT_TRUE(has(r.out, "      CRC32: " + zlib_crc_text(image) + "\n")) << r.out;
    EXPECT_EQ(read_file(dir.file("k8.smc")), image) << "all 64 KB stay, in their order";
  }
}

}  // namespace
