// The encoder's streams on the benchmark inputs and on smaller sets at every
// level stay byte for byte what they were when these CRC-32s were taken (a
// faster match search must not change a single choice), and liblzma still
// decodes each of them to its input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/shared_data.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // unoptimised: the multi-megabyte sets take minutes
#else
constexpr bool sanitized = false;
#endif

const lzma_test::level_settings fast_mode = {0, 0x100000, 273};

struct stream_case {
  const char* name;
  std::function<bytes()> make;
  lzma_test::level_settings level;
  std::uint32_t crc;  // of the whole stream, header included
  bool heavy;         // left out under the sanitizer
};

std::string roms() { return vexl_test::shared_path("fixtures/roms"); }

const std::vector<stream_case>& cases() {
  static const std::vector<stream_case> list = {
      // The benchmark inputs at level 2.
      {"synthetic 6 MB image", [] { return lzma_test::rom_like_image(0x600000, 6); },
       lzma_test::levels[2], 0xACB2DDB0, true},
      {"roms padded to 4 MB", [] { return lzma_test::rom_fixture_set(roms(), 0x400000, false); },
       lzma_test::levels[2], 0x7AD80DF5, true},
      {"roms repeated to 6 MB", [] { return lzma_test::rom_fixture_set(roms(), 0x600000, true); },
       lzma_test::levels[2], 0x5DF60C70, true},
      // Every level and the fast parser on smaller sets.
      {"rom 256 KB level 0", [] { return lzma_test::rom_like_image(0x40000, 4); },
       lzma_test::levels[0], 0xC44A169D, false},
      {"rom 256 KB level 1", [] { return lzma_test::rom_like_image(0x40000, 4); },
       lzma_test::levels[1], 0x13572363, false},
      {"rom 256 KB level 2", [] { return lzma_test::rom_like_image(0x40000, 4); },
       lzma_test::levels[2], 0x5E9F6767, false},
      {"rom 256 KB level 3", [] { return lzma_test::rom_like_image(0x40000, 4); },
       lzma_test::levels[3], 0xF513521C, false},
      {"rom 256 KB fast", [] { return lzma_test::rom_like_image(0x40000, 4); }, fast_mode,
       0x59DFE527, false},
      {"text level 2", [] { return lzma_test::text_bytes(300000, 2); }, lzma_test::levels[2],
       0x8561DEF2, false},
      {"text fast", [] { return lzma_test::text_bytes(300000, 2); }, fast_mode, 0x49921661, false},
      {"repetitive level 3", [] { return lzma_test::repetitive_bytes(400000, 3); },
       lzma_test::levels[3], 0x1356A407, false},
      {"repetitive fast", [] { return lzma_test::repetitive_bytes(400000, 3); }, fast_mode,
       0xA8F90C9E, false},
      {"roms padded to 1 MB level 1", [] { return lzma_test::rom_fixture_set(roms(), 0x100000, false); },
       lzma_test::levels[1], 0xF8BF6DFD, false},
      {"roms repeated to 1 MB fast", [] { return lzma_test::rom_fixture_set(roms(), 0x100000, true); },
       fast_mode, 0x1A5D0A14, false},
  };
  return list;
}

class LzmaEncoderIdentity : public testing::TestWithParam<std::size_t> {};

TEST_P(LzmaEncoderIdentity, StreamUnchangedAndLiblzmaDecodesIt) {
  const stream_case& c = cases()[GetParam()];
  if (sanitized && c.heavy) GTEST_SKIP() << "multi-megabyte set left to the optimised build";
  if (std::string(c.name).rfind("roms", 0) == 0) VEXL_NEED_SHARED(roms());
  bytes data = c.make();
  ASSERT_FALSE(data.empty()) << c.name << ": no images in " << roms();
  bytes stream;
  // The output capacity is the input size, as the archive writer gives it.
  ASSERT_TRUE(lzma_test::encode(data, c.level, stream, static_cast<std::uint32_t>(data.size())))
      << c.name;
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, stream.data(), static_cast<uInt>(stream.size())));
  EXPECT_EQ(crc, c.crc) << c.name << ": stream of " << stream.size() << " bytes, CRC-32 "
                        << std::hex << crc;
  bytes decoded;
  ASSERT_TRUE(lzma_test::liblzma_decode(stream, data.size(), decoded)) << c.name;
  EXPECT_TRUE(decoded == data) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Sets, LzmaEncoderIdentity, testing::Range<std::size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           std::string n = cases()[info.param].name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
