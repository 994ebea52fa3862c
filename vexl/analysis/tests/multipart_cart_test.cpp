// split_special_cart in-process: images handed over in buffers of exactly
// their size, so that a read past the image is caught (and, under the
// sanitizers, reported), and the per-file results it leaves.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/multipart_cart.h"
#include "vexl/analysis/tests/multipart_cart_images.h"
#include "vexl/driver/global_state.h"

namespace {

using split_test::bytes;
using split_test::cart;
using split_test::cart_image;

class MultipartCart : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = scratch.path() + "/";
    buffer.assign(dir.begin(), dir.end());
    buffer.resize(dir.size() + 65536, '\0');
    split_dir = buffer.data();
    message_stream = &messages;
  }
  void TearDown() override {
    split_dir = nullptr;
    message_stream = &std::cerr;
  }

  bool exists(const std::string& name) const { return vexl_test::file_exists(scratch.file(name)); }

  vexl_test::temp_dir scratch;
  std::vector<char> buffer;
  std::ostringstream messages;
};

constexpr std::uint32_t donjara_crc = 0x4296500Du;
const char* const donjara_zip = "Gegege no Kitarou - Youkai Donjara (J).ZIP";

TEST_F(MultipartCart, APartBeyondTheImageIsNotRead) {
  // The bytes after the 12-Mbit image carry a known game where the second
  // slot would be; they are no part of the file.
  bytes data = cart_image(cart::base_cassette, 0x200000, {{0x180000, 0x80000, donjara_crc}});
  bytes image(data.begin(), data.begin() + 0x180000);
  current_rom_index = 77;
  EXPECT_TRUE(split_special_cart(data.data(), 0x180000, 12));
  EXPECT_TRUE(exists("STBIOS.ZIP"));
  EXPECT_FALSE(exists(donjara_zip));
  EXPECT_TRUE(split_special_cart(image.data(), 0x180000, 12));  // exactly sized: nothing read past it
  EXPECT_EQ(messages.str(), "Error in creating " + scratch.file("STBIOS.ZIP") + "\n");
}

TEST_F(MultipartCart, ShortBuffersAreNotRecognised) {
  // Too short for the name at 0xFFC0, and too short for the gates.
  for (std::uint32_t size : {0u, 0x10u, 0xFFC0u + 19, 0x10000u, 0x100000u}) {
    bytes image = cart_image(cart::same_game, 0x100000, {});
    image.resize(size);
    EXPECT_FALSE(split_special_cart(image.data(), size, size / 0x20000)) << size;
  }
  EXPECT_EQ(messages.str(), "");
}

TEST_F(MultipartCart, TheLastPartLookedUpIsTheCurrentIndex) {
  bytes image = cart_image(cart::same_game, 0x280000, {{0x200000, 0x80000, donjara_crc}});
  current_rom_index = 0;
  EXPECT_TRUE(split_special_cart(image.data(), 0x280000, 20));
  EXPECT_EQ(current_rom_index, db_find_crc(donjara_crc));
  EXPECT_TRUE(exists("Gegege no Kitarou - Youkai Donjara (J).ZIP"));
  // The cart's own record is not counted: the file is not analysed.
  EXPECT_EQ(rom_db[db_find_crc(0x133E1C5Bu)].found, 0u);
}

}  // namespace
