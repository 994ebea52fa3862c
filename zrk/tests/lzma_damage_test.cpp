// Damaged streams: the decoder may produce garbage or fail, but never reads
// or writes outside its buffers, never hangs, and never writes past the
// output block.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

// Decodes into a block with a guard area behind it; the guard must survive.
bool decode_guarded(const bytes& stream, std::uint32_t out_size) {
  bytes out(out_size + 64, 0xC3);
  bool ok = lzma_decode_buffer(stream.data(), static_cast<std::uint32_t>(stream.size()),
                               out.data(), out_size);
  for (std::size_t i = out_size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xC3);
  return ok;
}

bytes sample_stream(bytes& data) {
  data = lzma_test::rom_like_image(60000, 31);
  bytes stream;
  EXPECT_TRUE(lzma_test::encode(data, lzma_test::levels[2], stream, 60000));
  return stream;
}

TEST(LzmaDamage, TruncatedStreams) {
  bytes data;
  bytes stream = sample_stream(data);
  for (std::size_t cut = 0; cut < stream.size(); cut += 1 + cut / 3) {
    bytes part(stream.begin(), stream.begin() + cut);
    bool ok = decode_guarded(part, 60000);
    if (cut < 5) {
      EXPECT_FALSE(ok);
    }
  }
}

TEST(LzmaDamage, FlippedBits) {
  bytes data;
  bytes stream = sample_stream(data);
  std::mt19937 rng(77);
  for (int round = 0; round < 300; ++round) {
    bytes bad = stream;
    std::size_t at = 5 + rng() % (bad.size() - 5);
    bad[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
    decode_guarded(bad, 60000);
  }
}

TEST(LzmaDamage, RandomBytesAfterAValidHeader) {
  std::mt19937 rng(78);
  for (int round = 0; round < 300; ++round) {
    bytes bad = lzma_test::random_bytes(10 + rng() % 3000, rng());
    bad[0] = static_cast<unsigned char>(rng() % 225);  // any accepted property byte
    bad[1] = 0;
    bad[2] = static_cast<unsigned char>(rng() % 4);  // up to 256 KB
    decode_guarded(bad, 1 + rng() % 20000);
  }
}

TEST(LzmaDamage, OutputSizeLargerThanTheDataHolds) {
  bytes data;
  bytes stream = sample_stream(data);
  bytes out(200000 + 64, 0xC3);
  // The missing input reads as zero bytes: either a data error or garbage
  // up to the size, never more.
  lzma_decode_buffer(stream.data(), static_cast<std::uint32_t>(stream.size()), out.data(),
                     200000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  for (std::size_t i = 200000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xC3);
}

}  // namespace
