/*
 * Checks the buffer and stream entry points of lzma_calls. Encoding writes a header whose bytes 1
 * to 4 hold the dictionary size big-endian, and the tests read that size back to see how a
 * requested dictionary is cut down to the output capacity. Failed encodes must leave the size
 * argument and every byte past the capacity alone. Refused settings and refused property bytes
 * give false. Decoding relies on the caller giving the exact length. The stream variants run over
 * a string sink and standard string streams, and what they write decodes back to the input.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

// Reads header bytes 1 to 4 as one big-endian value; byte 0 is the property byte.
std::uint32_t header_dictionary(const unsigned char* p) {
  return std::uint32_t(p[1]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 8 | p[4];
}

TEST(LzmaCalls, DictionaryIsHalvedToTheCapacity) {
  const unsigned char data[10] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4};
  unsigned char out[100];
  std::uint32_t size = 100;
  // With capacity 100 and a requested 0x1000000, the header shows 128: the last halving not below
  // 100, since the next one, 64, would be.
  ASSERT_TRUE(lzma_encode_buffer(data, 10, out, size, 2, 0x1000000, 255));
  EXPECT_EQ(out[0], 0x5D);
  EXPECT_EQ(header_dictionary(out), 128u);
  unsigned char back[10];
  EXPECT_TRUE(lzma_decode_buffer(out, size, back, 10));
  EXPECT_EQ(bytes(back, back + 10), bytes(data, data + 10));
}

// Capacity 1 is below any stream, so the buffer call refuses and leaves size as it was, while the
// stream call halves the dictionary down to 8 and stops there.
TEST(LzmaCalls, DictionaryReductionStopsAtEight) {
  unsigned char out[64];
  std::uint32_t size = 1;  // too small for anything
  EXPECT_FALSE(lzma_encode_buffer(nullptr, 0, out, size, 2, 0x1000000, 255));
  EXPECT_EQ(size, 1u);
  std::string sink;
  ISequentialInStream_Array in(nullptr, 0);
  ISequentialOutStream_String out_stream(sink);
  size = 1;
  ASSERT_TRUE(lzma_encode_stream(in, 0, out_stream, size, 0, 0x1000000, 32));
  EXPECT_EQ(header_dictionary(reinterpret_cast<const unsigned char*>(sink.data())), 8u);
  // The stream call reports what it wrote, even beyond the given capacity: for empty input that is
  // a five-byte header plus five range-coder bytes.
  EXPECT_EQ(size, 10u);
}

TEST(LzmaCalls, TooSmallAnOutputFailsAndKeepsOutSize) {
  bytes data = lzma_test::random_bytes(5000, 1);
  // Random bytes don't shrink, so even a capacity of 5000 for 5000 bytes is too small.
  for (std::uint32_t capacity : {0u, 3u, 5u, 9u, 4000u, 5000u}) {
    // Sixteen 0xEE guard bytes past the capacity show that a failing encode writes nothing beyond
    // it.
    bytes out(capacity + 16, 0xEE);
    std::uint32_t size = capacity;
    EXPECT_FALSE(lzma_encode_buffer(data.data(), 5000, out.data(), size, 1, 0x100000, 64))
        << capacity;
    EXPECT_EQ(size, capacity);
    for (std::size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
  }
}

TEST(LzmaCalls, RefusedSettingsGiveFalse) {
  const unsigned char data[4] = {1, 2, 3, 4};
  unsigned char out[64];
  for (auto [algorithm, dictionary, fast] :
       {std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>{3, 0x10000, 64},
        {1, 0x20000000, 64},  // 4 bytes of capacity... see below
        {1, 0x10000, 1},
        {1, 0x10000, 274}}) {
    std::uint32_t size = 64;
    // Algorithm 3 and fast-bytes values 1 and 274 lie outside the accepted ranges, and a refusal
    // keeps size at 64; the oversized dictionary is cut to the 64-byte capacity before it is
    // checked.
    bool refused = !lzma_encode_buffer(data, 4, out, size, algorithm, dictionary, fast);
    if (dictionary == 0x20000000) {
      // Halved to the capacity first, so this one is accepted.
      EXPECT_FALSE(refused);
    } else {
      EXPECT_TRUE(refused);
      EXPECT_EQ(size, 64u);
    }
  }
}

TEST(LzmaCalls, RefusedPropertyByteDecodesNothing) {
  const unsigned char data[] = "some bytes to code";
  unsigned char out[64];
  std::uint32_t size = 64;
  ASSERT_TRUE(lzma_encode_buffer(data, sizeof(data), out, size, 2, 0x10000, 64));
  // The decoder refuses 225 as a property byte; the 0xAB fill shows nothing is written before that
  // check fails.
  out[0] = 225;
  unsigned char back[sizeof(data)];
  std::fill_n(back, sizeof(back), 0xAB);
  EXPECT_FALSE(lzma_decode_buffer(out, size, back, sizeof(data)));
  for (unsigned char b : back) EXPECT_EQ(b, 0xAB);
}

TEST(LzmaCalls, DecodeNeedsTheExactLength) {
  bytes data = lzma_test::text_bytes(3000, 4);
  bytes out(4000);
  std::uint32_t size = 4000;
  ASSERT_TRUE(lzma_encode_buffer(data.data(), 3000, out.data(), size, 2, 0x10000, 64));
  bytes back(3000);
  EXPECT_TRUE(lzma_decode_buffer(out.data(), size, back.data(), 3000));
  EXPECT_EQ(back, data);
  bytes shorter(2999);
  // The last item may overrun a shorter block: then it fails; else the
  // prefix is right.
  if (lzma_decode_buffer(out.data(), size, shorter.data(), 2999)) {
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), data.begin()));
  }
}

TEST(LzmaCalls, StreamsOverStandardStreams) {
  bytes data = lzma_test::rom_like_image(200000, 8);
  std::string raw(data.begin(), data.end());
  std::istringstream in(raw);
  std::ostringstream packed;
  ISequentialInStream_Istream source(in);
  ISequentialOutStreamCRC32_Ostream sink(packed);
  std::uint32_t size = 200000;
  // Capacity 200000 cuts 0x2000000 down to 0x40000 (262144), since the next halving, 131072, is
  // below 200000.
  ASSERT_TRUE(lzma_encode_stream(source, 200000, sink, size, 2, 0x2000000, 255));
  EXPECT_EQ(size, packed.str().size());
  EXPECT_EQ(header_dictionary(reinterpret_cast<const unsigned char*>(packed.str().data())),
            0x40000u);

  std::istringstream again(packed.str());
  std::ostringstream plain;
  ISequentialInStream_Istream source2(again);
  ISequentialOutStream_Ostream sink2(plain);
  EXPECT_TRUE(lzma_decode_stream(source2, size, sink2, 200000));
  EXPECT_EQ(plain.str(), raw);
}

}  // namespace
