#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/lzma_decoder.h"
#include "zrk/tests/lzma_symbols.h"

namespace {

using bytes = std::vector<unsigned char>;

lzma_error read_header(lzma_decoder& decoder, const bytes& header) {
  ISequentialInStream_Array in(header.data(), static_cast<std::uint32_t>(header.size()));
  return decoder.read_properties(in);
}

// Decodes `stream` (header included) into a string sink; returns code's result.
lzma_error decode_to_string(const bytes& stream, std::uint64_t size, std::string& out) {
  lzma_decoder decoder;
  ISequentialInStream_Array in(stream.data(), static_cast<std::uint32_t>(stream.size()));
  if (lzma_error r = decoder.read_properties(in); r != lzma_error::none) return r;
  ISequentialOutStream_String sink(out);
  return decoder.code(in, sink, nullptr, &size);
}

TEST(LzmaProperties, DictionaryIsBigEndian) {
  lzma_decoder decoder;
  EXPECT_EQ(read_header(decoder, {0x5D, 0x00, 0x01, 0x00, 0x00}), lzma_error::none);
  EXPECT_EQ(decoder.dictionary(), 65536u);
}

TEST(LzmaProperties, Limits) {
  struct row {
    bytes header;
    lzma_error result;
  } rows[] = {
      {{225, 0, 0, 0x10, 0}, lzma_error::bad_header},           // pb 5
      {{255, 0, 0, 0x10, 0}, lzma_error::bad_header},
      {{224, 0, 0, 0x10, 0}, lzma_error::none},            // lc 8, lp 4, pb 4
      {{0x5D, 0x10, 0, 0, 1}, lzma_error::bad_header},          // 0x10000001
      {{0x5D, 0x10, 0, 0, 0}, lzma_error::none},           // 0x10000000
      {{0x5D, 0, 0, 0, 0}, lzma_error::none},              // 0 is accepted
      {{0x5D, 0, 1}, lzma_error::bad_header},                   // ends inside the header
      {{}, lzma_error::bad_header},
  };
  for (const row& r : rows) {
    lzma_decoder decoder;
    EXPECT_EQ(read_header(decoder, r.header), r.result) << int(r.header.empty() ? -1 : r.header[0]);
  }
}

TEST(LzmaDecoder, RequiresAnOutputSize) {
  lzma_decoder decoder;
  bytes header = {0x5D, 0, 1, 0, 0};
  ISequentialInStream_Array in(header.data(), 5);
  ASSERT_EQ(decoder.read_properties(in), lzma_error::none);
  std::string out;
  ISequentialOutStream_String sink(out);
  EXPECT_EQ(decoder.code(in, sink, nullptr, nullptr), lzma_error::bad_value);
}

TEST(LzmaDecoder, OutputSizeZeroWritesNothing) {
  bytes stream = {0x5D, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  std::string out;
  EXPECT_EQ(decode_to_string(stream, 0, out), lzma_error::none);
  EXPECT_TRUE(out.empty());
}

TEST(LzmaDecoder, LastMatchMayOverrunTheOutputSize) {
  lzma_test::stream_builder b(0x10000);
  b.literal('a');
  b.literal('b');
  b.match(1, 20);  // "ab" repeated
  bytes stream = b.finish();

  std::string out;
  EXPECT_EQ(decode_to_string(stream, 5, out), lzma_error::none);
  EXPECT_EQ(out, std::string("abababababababababababab").substr(0, 22));

  // A block of exactly the size takes only what fits: the write falls short.
  lzma_decoder decoder;
  ISequentialInStream_Array in(stream.data(), static_cast<std::uint32_t>(stream.size()));
  ASSERT_EQ(decoder.read_properties(in), lzma_error::none);
  unsigned char block[5];
  ISequentialOutStream_Array sink(block, 5);
  std::uint64_t size = 5;
  EXPECT_EQ(decoder.code(in, sink, nullptr, &size), lzma_error::short_write);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 5), "ababa");
}

// Missing input reads as zero bytes. A header alone is a stream whose range
// coder holds all zeros: every decision is a 0, so every item is a literal 0.
TEST(LzmaDecoder, MissingInputReadsAsZeroBytes) {
  bytes header = {0x5D, 0, 1, 0, 0};
  std::string out;
  EXPECT_EQ(decode_to_string(header, 1000, out), lzma_error::none);
  EXPECT_EQ(out, std::string(1000, '\0'));
}

// A cut stream decodes on to the full size; what the zeros turn into is
// garbage, which may end in a distance error.
TEST(LzmaDecoder, CutStreamsDecodeToTheFullSizeOrFailCleanly) {
  lzma_test::stream_builder b(0x10000);
  std::string text;
  for (int i = 0; i < 40; ++i) text += "hello, world ";
  for (char c : text) b.literal(static_cast<unsigned char>(c));
  const bytes stream = b.finish();
  for (std::size_t cut = stream.size() / 2; cut < stream.size(); ++cut) {
    bytes part(stream.begin(), stream.begin() + cut);
    std::string out;
    lzma_error result = decode_to_string(part, 2000, out);
    ASSERT_TRUE(result == lzma_error::none || result == lzma_error::bad_distance) << cut;
    if (result == lzma_error::none) {
      EXPECT_GE(out.size(), 2000u);
      EXPECT_EQ(out.substr(0, 100), text.substr(0, 100));
    }
  }
}

TEST(LzmaDecoder, DistancesBeforeTheStartAreDataErrors) {
  {
    lzma_test::stream_builder b(0x10000);
    b.short_repeat();  // nothing decoded yet
    std::string out;
    EXPECT_EQ(decode_to_string(b.finish(), 10, out), lzma_error::bad_distance);
    EXPECT_TRUE(out.empty());
  }
  {
    lzma_test::stream_builder b(0x10000);
    b.literal('x');
    b.literal('y');
    b.match(2, 5);  // reaches one byte before the start
    std::string out;
    EXPECT_EQ(decode_to_string(b.finish(), 10, out), lzma_error::bad_distance);
    EXPECT_TRUE(out.empty());  // a failed decode flushes nothing more
  }
}

// With a dictionary of 0 the window keeps no history across a slide, so a
// match that was valid just before it points outside the buffer afterwards;
// the literal that follows is matched against that byte and must not read it.
TEST(LzmaDecoder, MatchedLiteralOutsideTheHistoryIsADataError) {
  lzma_test::stream_builder b(0);
  b.literal('a');
  std::uint32_t written = 1;
  const std::uint32_t slide_at = 0x200000;
  while (slide_at - written > 273) {
    std::uint32_t len = std::min<std::uint32_t>(273, slide_at - written - 100);
    b.repeat(0, len);
    written += len;
  }
  b.match(1000 - 1, slide_at - written);  // ends exactly where the window slides
  b.literal('b');
  bytes stream = b.finish();
  std::string out;
  EXPECT_EQ(decode_to_string(stream, slide_at + 10, out), lzma_error::bad_distance);
  EXPECT_EQ(out.size(), slide_at);
}

struct short_sink : ISequentialOutStream {
  std::uint32_t stored = 0;
  bool overflow() override { return false; }
  std::uint32_t size() override { return stored; }
  int write(const void*, std::uint32_t n, std::uint32_t& done) override {
    done = n > 0 ? n - 1 : 0;
    stored += done;
    return 0;
  }
};

struct failing_source : ISequentialInStream {
  int read(void*, std::uint32_t, std::uint32_t& done) override {
    done = 0;
    return 7;
  }
};

struct failing_sink : ISequentialOutStream {
  bool overflow() override { return false; }
  std::uint32_t size() override { return 0; }
  int write(const void*, std::uint32_t, std::uint32_t& done) override {
    done = 0;
    return 9;
  }
};

TEST(LzmaDecoder, StreamFailuresAreReturned) {
  lzma_test::stream_builder b(0x10000);
  b.literal('q');
  bytes stream = b.finish();
  std::uint64_t size = 1;
  {
    lzma_decoder decoder;
    ISequentialInStream_Array in(stream.data(), static_cast<std::uint32_t>(stream.size()));
    ASSERT_EQ(decoder.read_properties(in), lzma_error::none);
    short_sink sink;
    EXPECT_EQ(decoder.code(in, sink, nullptr, &size), lzma_error::short_write);
  }
  {
    lzma_decoder decoder;
    ISequentialInStream_Array in(stream.data(), static_cast<std::uint32_t>(stream.size()));
    ASSERT_EQ(decoder.read_properties(in), lzma_error::none);
    failing_sink sink;
    EXPECT_EQ(decoder.code(in, sink, nullptr, &size), lzma_error::stream_failed);
  }
  {
    lzma_decoder decoder;
    ISequentialInStream_Array in(stream.data(), 5);
    ASSERT_EQ(decoder.read_properties(in), lzma_error::none);
    failing_source source;
    std::string out;
    ISequentialOutStream_String sink(out);
    EXPECT_EQ(decoder.code(source, sink, nullptr, &size), lzma_error::stream_failed);
    EXPECT_EQ(decoder.read_properties(source), lzma_error::stream_failed);
  }
}

// The history survives the window's slides: matches reach back across them.
TEST(LzmaDecoder, MatchesReachAcrossWindowSlides) {
  lzma_test::stream_builder b(0x1000);
  std::string expect;
  std::uint32_t seed = 1;
  for (int i = 0; i < 0x1000; ++i) {
    seed = seed * 1103515245 + 12345;
    unsigned char c = static_cast<unsigned char>(seed >> 16);
    b.literal(c);
    expect.push_back(static_cast<char>(c));
  }
  // Repeat the whole dictionary-sized history many times, past two slides.
  while (expect.size() < 0x500000) {
    b.match(0x1000 - 1, 273);
    for (int i = 0; i < 273; ++i) expect.push_back(expect[expect.size() - 0x1000]);
  }
  bytes stream = b.finish();
  std::string out;
  ASSERT_EQ(decode_to_string(stream, expect.size(), out), lzma_error::none);
  EXPECT_TRUE(out == expect);
}

}  // namespace
