// Whole report entries of synthetic files, through analyze_rom, against
// golden files written by hand from the report's rules; the CRC-32 and the
// digests in them come from rhash and zlib run on the same images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "vexl/analysis/report_format.h"
#include "vexl/analysis/tests/golden_images.h"
#include "vexl/analysis/tests/road_fixture.h"

namespace {

std::string golden(const std::string& name) {
  std::ifstream in(std::string(VEXL_ANALYSIS_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RoadGolden, UnknownLoromInText) {
  road_test::road road;
  const auto o = road.run(golden_images::lorom_unknown(), "roms/lorom.smc");
  EXPECT_EQ(o.report, golden("road_lorom_unknown.txt"));
}

void request_digests_but_md5() {
  options.hash_ripemd = options.hash_sha1 = options.hash_sha256 = options.hash_sha512 = 1;
  options.hash_tiger = options.hash_whirlpool = 1;
}

TEST(RoadGolden, KnownHiromWithBlockInText) {
  road_test::road road;
  request_digests_but_md5();
  const auto o = road.run(golden_images::hirom_known_with_block(), "/some/dir/hirom.swc");
  EXPECT_EQ(o.report, golden("road_hirom_block_text.txt"));
}

TEST(RoadGolden, KnownHiromWithBlockOneFieldPerLine) {
  road_test::road road;
  use_info2_format();
  request_digests_but_md5();
  const auto o = road.run(golden_images::hirom_known_with_block(), "hirom.swc");
  EXPECT_EQ(o.report, golden("road_hirom_block_info2.txt"));
}

TEST(RoadGolden, BsCartOneFieldPerLine) {
  road_test::road road;
  use_info2_format();
  options.hash_md5 = 1;
  options.fix = 1;
  const auto o = road.run(golden_images::bs_cart(), "bs/golden.bs");
  EXPECT_EQ(o.report, golden("road_bs_info2.txt"));
}

}  // namespace
