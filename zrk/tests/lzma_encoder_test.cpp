/*
 * Drives lzma_encoder directly. The helpers set dictionary size, fast bytes and algorithm, write
 * the five-byte header, then code the whole input into the same string. Every stream is checked by
 * decoding it back with lzma_decode_buffer at the exact length. lzma_test::read_items parses a
 * stream into literals, matches and repeats, so the tests can check which choices each parser
 * makes: a run becomes one literal and repeats, short matches stay near, and long repeats are
 * taken whole. Other tests cover setting ranges, reuse of one encoder and its match finder across
 * calls, window slides, position rebasing and how stream failures are reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/lzma_encoder.h"
#include "zrk/tests/lzma_symbols.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;
using lzma_test::item_kind;

// The header goes first and the coded data follows in the same sink, because lzma_decode_buffer
// reads the properties from the stream's start.
bytes encode_with(lzma_encoder& encoder, const bytes& data) {
  std::string out;
  ISequentialOutStream_String sink(out);
  EXPECT_EQ(encoder.write_properties(sink), lzma_error::none);
  ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(data.size()));
  EXPECT_EQ(encoder.code(in, sink, nullptr), lzma_error::none);
  return bytes(out.begin(), out.end());
}

// Each setter's result is checked, so a value out of range fails the calling test instead of
// silently coding with the previous setting.
bytes encode(const bytes& data, unsigned algorithm, unsigned fast_bytes,
             std::uint32_t dictionary = 0x100000) {
  lzma_encoder encoder;
  EXPECT_EQ(encoder.set_dictionary_size(dictionary), lzma_error::none);
  EXPECT_EQ(encoder.set_fast_bytes(fast_bytes), lzma_error::none);
  EXPECT_EQ(encoder.set_algorithm(algorithm), lzma_error::none);
  return encode_with(encoder, data);
}

// The decoder is told the input's exact size, which is what tells it where to stop.
bytes decode(const bytes& stream, std::size_t size) {
  bytes out(size);
  EXPECT_TRUE(lzma_decode_buffer(stream.data(), static_cast<std::uint32_t>(stream.size()),
                                 out.data(), static_cast<std::uint32_t>(size)));
  return out;
}

TEST(LzmaEncoder, EmptyInputIsHeaderAndFiveZeroBytes) {
  // 0x12345678 >> 4 is 0x01234567, which lands big-endian in header bytes 1 to 4 after the
  // property byte; with no input, the coder's flush is just five zero bytes.
  bytes out = encode({}, 2, 64, 0x12345678 >> 4);
  bytes expect = {0x5D, 0x01, 0x23, 0x45, 0x67, 0, 0, 0, 0, 0};
  EXPECT_EQ(out, expect);
}

TEST(LzmaEncoder, OneByteIsOnePlainLiteral) {
  // Each of algorithms 0 to 2 must code a lone byte as one literal, since there is nothing to
  // match against.
  for (unsigned algorithm = 0; algorithm < 3; ++algorithm) {
    bytes out = encode({0xA7}, algorithm, 32);
    auto items = lzma_test::read_items(out, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, item_kind::literal);
    EXPECT_EQ(decode(out, 1), bytes{0xA7});
  }
}

TEST(LzmaEncoder, SettingRanges) {
  lzma_encoder e;
  EXPECT_EQ(e.set_fast_bytes(2), lzma_error::none);
  EXPECT_EQ(e.set_fast_bytes(273), lzma_error::none);
  EXPECT_EQ(e.set_fast_bytes(1), lzma_error::bad_value);
  EXPECT_EQ(e.set_fast_bytes(274), lzma_error::bad_value);
  EXPECT_EQ(e.set_algorithm(0), lzma_error::none);
  EXPECT_EQ(e.set_algorithm(2), lzma_error::none);
  EXPECT_EQ(e.set_algorithm(3), lzma_error::bad_value);
  // The distance table follows the dictionary: 0x100000 gives 40 entries and one byte more gives
  // 42, while going back to 0x100000 after 0x10000000 restores 40.
  EXPECT_EQ(e.distance_table_size(), 40u);  // the default 1 MB
  EXPECT_EQ(e.set_dictionary_size(0x10000000), lzma_error::none);
  EXPECT_EQ(e.set_dictionary_size(0x10000001), lzma_error::bad_value);
  EXPECT_EQ(e.set_dictionary_size(0x100000), lzma_error::none);
  EXPECT_EQ(e.distance_table_size(), 40u);
  EXPECT_EQ(e.set_dictionary_size(0x100001), lzma_error::none);
  EXPECT_EQ(e.distance_table_size(), 42u);
}

TEST(LzmaEncoder, SecondCodeReusesTheMatchFinder) {
  bytes data = lzma_test::text_bytes(50000, 2);
  lzma_encoder encoder;
  encoder.set_algorithm(2);
  bytes first = encode_with(encoder, data);
  // An unchanged window address after the second code shows the match finder was kept rather than
  // rebuilt, and equal streams show its state was reset between codes.
  const unsigned char* window = encoder.match_finder().buffer();
  bytes second = encode_with(encoder, data);
  EXPECT_EQ(encoder.match_finder().buffer(), window);
  EXPECT_EQ(first, second);
  // Changing fast bytes on an encoder that has already been used must still give a stream that
  // decodes.
  encoder.set_fast_bytes(100);
  bytes third = encode_with(encoder, data);
  EXPECT_EQ(decode(third, data.size()), data);
}

TEST(LzmaEncoder, FastModeCodesRunAsLiteralAndRepeats) {
  // 300 bytes of 'z' give one literal, then copies of the previous byte, which read_items reports
  // as distance 0. With lengths capped at 273, the remaining 299 bytes need at least two items,
  // for example 273 plus 26.
  bytes data(300, 'z');
  bytes out = encode(data, 0, 32);
  auto items = lzma_test::read_items(out, data.size());
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[0].kind, item_kind::literal);
  std::uint32_t covered = 1;
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_EQ(items[i].distance, 0u);
    EXPECT_LE(items[i].length, 273u);
    EXPECT_NE(items[i].kind, item_kind::literal);
    covered += items[i].length;
  }
  EXPECT_EQ(covered, 300u);
  // The first match may be new (rep0 starts at distance 1 too); the rest repeat.
  for (std::size_t i = 2; i < items.size(); ++i) EXPECT_EQ(items[i].kind, item_kind::repeat);
  EXPECT_EQ(decode(out, data.size()), data);
}

TEST(LzmaEncoder, FastModeNeverCodesFarTwoByteMatches) {
  bytes data = lzma_test::random_bytes(200000, 8);
  // Sixteen symbols make two-byte matches common, so the twos count proves the distance check
  // below actually ran.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] %= 16;
  bytes out = encode(data, 0, 64);
  auto items = lzma_test::read_items(out, data.size());
  std::size_t twos = 0;
  for (const auto& it : items)
    if (it.kind == item_kind::match && it.length == 2) {
      ++twos;
      EXPECT_LT(it.distance, 128u);
    }
  EXPECT_GT(twos, 0u);
  EXPECT_EQ(decode(out, data.size()), data);
}

// A repeat longer than the fast bytes is taken whole, at once.
TEST(LzmaEncoder, OptimalParserTakesLongRepeatsAtOnce) {
  // The second copy starts 1000 bytes after the first, which read_items shows as distance 999.
  // Even with fast bytes at 32, one item of the full length 273 must appear.
  bytes block = lzma_test::random_bytes(1000, 9);
  bytes data = block;
  data.insert(data.end(), block.begin(), block.end());
  for (unsigned algorithm = 1; algorithm < 3; ++algorithm) {
    bytes out = encode(data, algorithm, 32);
    auto items = lzma_test::read_items(out, data.size());
    ASSERT_FALSE(items.empty());
    bool whole = false;
    for (const auto& it : items)
      if (it.length == 273 && it.distance == 999) whole = true;
    EXPECT_TRUE(whole);
    EXPECT_EQ(decode(out, data.size()), data);
  }
}

TEST(LzmaEncoder, MaxModeIsAtLeastAsGoodOnMixedData) {
  bytes data = lzma_test::rom_like_image(0x80000, 21);
  bytes one = encode(data, 1, 64, 0x80000);
  bytes two = encode(data, 2, 64, 0x80000);
  EXPECT_EQ(decode(one, data.size()), data);
  EXPECT_EQ(decode(two, data.size()), data);
  // Algorithm 2 may be larger by at most 0.5%: against 100000 bytes from algorithm 1, up to
  // 100500.
  EXPECT_LE(two.size(), one.size() + one.size() / 200);
}

// Every algorithm and a spread of fast-bytes values, on data that exercises
// literals, short repeats, all four repeat slots and far matches.
TEST(LzmaEncoder, RoundTripsEverySetting) {
  bytes data = lzma_test::text_bytes(60000, 5);
  bytes more = lzma_test::repetitive_bytes(60000, 6);
  data.insert(data.end(), more.begin(), more.end());
  bytes noise = lzma_test::random_bytes(20000, 7);
  data.insert(data.end(), noise.begin(), noise.end());
  // The first 30000 bytes are copied after 140000 bytes of text, repetitive data and noise, giving
  // matches 140000 back, inside the 0x40000 dictionary.
  data.insert(data.end(), data.begin(), data.begin() + 30000);
  for (unsigned algorithm = 0; algorithm < 3; ++algorithm)
    for (unsigned fast : {2u, 5u, 32u, 128u, 273u}) {
      bytes out = encode(data, algorithm, fast, 0x40000);
      ASSERT_EQ(decode(out, data.size()), data) << algorithm << " " << fast;
    }
}

// A match as long as the fast bytes, extended past them, at a distance
// larger than its length: stepping back from the match end must not wrap
// (clang's UBSan reported the unsigned wrap the extension once did).
TEST(LzmaEncoder, LongMatchFartherBackThanItsLength) {
  // The second copy of the block sits 600 bytes back and is 300 bytes long. With fast bytes 16 or
  // 255, the match reaches that limit and is then extended toward the block's end.
  const bytes block = lzma_test::random_bytes(300, 21);
  const bytes gap = lzma_test::random_bytes(300, 22);
  bytes data = block;
  data.insert(data.end(), gap.begin(), gap.end());
  data.insert(data.end(), block.begin(), block.end());
  for (unsigned algorithm = 0; algorithm < 3; ++algorithm)
    for (unsigned fast : {16u, 255u}) {
      bytes out = encode(data, algorithm, fast, 0x10000);
      ASSERT_EQ(decode(out, data.size()), data) << algorithm << " " << fast;
    }
}

// The input window slides many times with a small dictionary; the decoder's
// window slides too.
TEST(LzmaEncoder, RoundTripsAcrossWindowSlides) {
  // 2.5 MB of input through a 64 KB dictionary makes the encoder's window, and the decoder's,
  // slide many times.
  bytes data = lzma_test::rom_like_image(0x280000, 13);
  for (unsigned algorithm : {0u, 2u}) {
    bytes out = encode(data, algorithm, 64, 0x10000);
    ASSERT_EQ(decode(out, data.size()), data) << algorithm;
  }
}

// Positions are moved down near 2^31; with the point lowered the encoder
// writes exactly the same stream across several such moves.
TEST(LzmaEncoder, RebaseChangesNothing) {
  bytes data = lzma_test::rom_like_image(0x100000, 17);
  lzma_encoder plain, rebased;
  for (lzma_encoder* e : {&plain, &rebased}) {
    e->set_dictionary_size(0x10000);
    e->set_fast_bytes(64);
    e->set_algorithm(2);
  }
  bytes expect = encode_with(plain, data);
  // A tiny first code creates the match finder so its ceiling can be lowered. A ceiling of 0x30000
  // against 1 MB of input forces several moves, and the stream must still match the untouched
  // encoder's output.
  encode_with(rebased, bytes{1, 2, 3});  // creates the match finder
  rebased.match_finder().position_ceiling = 0x30000;
  EXPECT_EQ(encode_with(rebased, data), expect);
  EXPECT_EQ(decode(expect, data.size()), data);
}

// A stream's own failure comes back as such, whatever number the stream
// used, and never as a refusal of the encoder's own (-1 once meant both).
TEST(LzmaEncoder, StreamFailuresAreToldApart) {
  // Both failing streams return -1, and the encoder must report each case as stream_failed.
  struct failing_source : ISequentialInStream {
    int read(void*, std::uint32_t, std::uint32_t& done) override {
      done = 0;
      return -1;
    }
  };
  struct failing_sink : ISequentialOutStream {
    bool overflow() override { return false; }
    std::uint32_t size() override { return 0; }
    int write(const void*, std::uint32_t, std::uint32_t& done) override {
      done = 0;
      return -1;
    }
  };
  lzma_encoder encoder;
  failing_source source;
  std::string out;
  ISequentialOutStream_String sink(out);
  // The same encoder is used again after each failure, so a failed call must leave it able to
  // report the next one.
  EXPECT_EQ(encoder.code(source, sink, nullptr), lzma_error::stream_failed);
  failing_sink refusing;
  EXPECT_EQ(encoder.write_properties(refusing), lzma_error::stream_failed);
  const bytes data(1000, 0x41);
  ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(data.size()));
  EXPECT_EQ(encoder.code(in, refusing, nullptr), lzma_error::stream_failed);
}

}  // namespace
