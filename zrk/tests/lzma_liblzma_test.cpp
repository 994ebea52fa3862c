// Our coder against liblzma both ways: every stream we write decodes with
// liblzma to the same bytes, and liblzma's LZMA1 streams decode with ours.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // unoptimised: keep the large cases small
#else
constexpr bool sanitized = false;
#endif

struct data_set {
  std::string name;
  std::function<bytes()> make;
};

std::vector<data_set> data_sets() {
  std::vector<data_set> sets = {
      {"empty", [] { return bytes{}; }},
      {"one byte", [] { return bytes{0x42}; }},
      {"two bytes", [] { return bytes{0x42, 0x42}; }},
      {"random", [] { return lzma_test::random_bytes(100000, 1); }},
      {"zeros", [] { return bytes(1000000, 0); }},
      {"text", [] { return lzma_test::text_bytes(300000, 2); }},
      {"repetitive", [] { return lzma_test::repetitive_bytes(400000, 3); }},
  };
  // Inputs around 1 MB, a chunk size the archive writer may use.
  std::vector<std::size_t> sizes = {0xFFFFF, 0x100000, 0x100001};
  if (sanitized) sizes = {0x100000};
  for (std::size_t n : sizes)
    sets.push_back({"rom " + std::to_string(n), [n] { return lzma_test::rom_like_image(n, 4); }});
  return sets;
}

void check_with_liblzma(const bytes& data, const lzma_test::level_settings& level,
                        const std::string& what) {
  bytes stream;
  ASSERT_TRUE(lzma_test::encode(data, level, stream, static_cast<std::uint32_t>(data.size())))
      << what;
  bytes decoded;
  ASSERT_TRUE(lzma_test::liblzma_decode(stream, data.size(), decoded)) << what;
  ASSERT_TRUE(decoded == data) << what;
}

TEST(LzmaOracle, LiblzmaDecodesOurStreamsAtEveryLevel) {
  for (const data_set& set : data_sets()) {
    bytes data = set.make();
    for (int level = 0; level < 4; ++level)
      check_with_liblzma(data, lzma_test::levels[level], set.name + " level " + std::to_string(level));
  }
}

// A 6 MB cartridge-like image, the size the file layer handles.
TEST(LzmaOracle, LiblzmaDecodesOurRomImage) {
  bytes data = lzma_test::rom_like_image(sanitized ? 0x100000 : 0x600000, 6);
  for (int level = 0; level < 4; ++level) {
    if (sanitized && level == 3) continue;
    check_with_liblzma(data, lzma_test::levels[level], "level " + std::to_string(level));
  }
}

// Small dictionaries make both windows slide; sizes sit around the points
// where they do (encoder block 0x91211 for 64 KB, decoder 64 KB + 2 MB).
void check_window_boundaries(const lzma_test::level_settings& level) {
  std::vector<std::size_t> sizes = {0x91211u - 273u, 0x91211u, 0x91212u, 0x210000u - 1u,
                                    0x210000u, 0x210000u + 273u};
  if (sanitized && level.algorithm != 0) sizes = {0x91211u, 0x210000u};
  for (std::size_t n : sizes) {
    bytes data = lzma_test::rom_like_image(n, 7);
    check_with_liblzma(data, level, "size " + std::to_string(n));
  }
}

TEST(LzmaOracle, LiblzmaDecodesAroundWindowBoundariesFastParser) {
  check_window_boundaries({0, 0x10000, 32});
}

TEST(LzmaOracle, LiblzmaDecodesAroundWindowBoundariesOptimalParser) {
  check_window_boundaries({2, 0x10000, 273});
}

// The encoder writes its range-coder bytes through a 1 MB buffer and the
// decoder reads them through one: streams whose coded part is just under,
// exactly and just over 1 MB (random data, so its length steers the size).
TEST(LzmaOracle, StreamsAroundTheOneMegabyteBuffers) {
  const lzma_test::level_settings fast = {0, 0x100000, 32};
  std::vector<std::size_t> targets = {0xFFFFF, 0x100000, 0x100001};
  if (sanitized) targets = {0x100000};
  const bytes pool = lzma_test::random_bytes(0x110000, 99);
  for (std::size_t target : targets) {
    std::size_t n = 0x100000 - 0x5000;
    bytes data, stream;
    for (int attempt = 0; attempt < 8; ++attempt) {
      data.assign(pool.begin(), pool.begin() + n);
      ASSERT_TRUE(lzma_test::encode(data, fast, stream, static_cast<std::uint32_t>(n)));
      std::size_t coded = stream.size() - 5;
      if (coded == target) break;
      // Random bytes cost a little over a byte each.
      std::ptrdiff_t step = (std::ptrdiff_t(target) - std::ptrdiff_t(coded)) * 50 / 51;
      if (step == 0) step = coded < target ? 1 : -1;
      n = std::size_t(std::ptrdiff_t(n) + step);
    }
    ASSERT_EQ(stream.size() - 5, target);
    bytes decoded;
    ASSERT_TRUE(lzma_test::liblzma_decode(stream, data.size(), decoded));
    ASSERT_TRUE(decoded == data);
    bytes ours(data.size());
    ASSERT_TRUE(lzma_decode_buffer(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                   ours.data(), static_cast<std::uint32_t>(ours.size())));
    ASSERT_TRUE(ours == data);
  }
}

TEST(LzmaOracle, OurDecoderReadsLiblzmaStreams) {
  struct settings {
    std::uint32_t lc, lp, pb, nice;
  } rows[] = {{3, 0, 2, 255}, {3, 0, 2, 16}, {0, 0, 0, 64}, {0, 4, 4, 273}, {4, 0, 0, 128},
              {1, 3, 1, 32}};
  for (const data_set& set : data_sets()) {
    bytes data = set.make();
    for (const settings& s : rows) {
      std::uint32_t dictionary = 0x100000;
      bytes stream = lzma_test::liblzma_encode(data, dictionary, s.nice, s.lc, s.lp, s.pb);
      ASSERT_FALSE(stream.empty()) << set.name;
      bytes out(data.size() + 1);
      // liblzma ends its stream with an end marker; we stop at the size.
      ASSERT_TRUE(lzma_decode_buffer(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                     out.data(), static_cast<std::uint32_t>(data.size())))
          << set.name << " lc " << s.lc << " lp " << s.lp << " pb " << s.pb;
      out.resize(data.size());
      ASSERT_TRUE(out == data) << set.name;
    }
  }
}

TEST(LzmaOracle, OurDecoderReadsLiblzmaRomImage) {
  bytes data = lzma_test::rom_like_image(sanitized ? 0x100000 : 0x600000, 6);
  std::uint32_t dictionary = 0x800000;
  bytes stream = lzma_test::liblzma_encode(data, dictionary, 255, 3, 0, 2);
  bytes out(data.size());
  ASSERT_TRUE(lzma_decode_buffer(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                 out.data(), static_cast<std::uint32_t>(data.size())));
  EXPECT_TRUE(out == data);
}

}  // namespace
