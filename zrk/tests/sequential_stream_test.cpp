/*
 * Checks the sequential stream adapters over arrays, strings, istreams and ostreams, and their
 * CRC-32 variants. read and write return 0 and report through `done` how many bytes moved. Output
 * streams count their total in size() and keep a sticky overflow flag when an array fills. Every
 * CRC variant is compared with zlib's CRC of exactly the bytes that moved.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "zrk/sequential_stream.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

// Reference CRC-32 from zlib, starting from 0.
std::uint32_t zlib_crc(const std::string& s) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

TEST(OutStreamArray, StoresWhatFitsAndKeepsTheOverflowFlag) {
  unsigned char block[12] = {};
  // Capacity 10 inside a 12-byte block, so a write past the capacity would show in block[10].
  ISequentialOutStream_Array out(block, 10);
  std::uint32_t done = 99;
  EXPECT_EQ(out.write("abcdef", 6, done), 0);
  EXPECT_EQ(done, 6u);
  EXPECT_FALSE(out.overflow());
  EXPECT_EQ(out.write("ghijkl", 6, done), 0);
  // Only 4 of the 6 bytes fit into the remaining capacity.
  EXPECT_EQ(done, 4u);
  EXPECT_TRUE(out.overflow());
  EXPECT_EQ(out.size(), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 10), "abcdefghij");
  EXPECT_EQ(block[10], 0);  // nothing past the capacity
  EXPECT_EQ(out.write("", 0, done), 0);
  // An empty write reports 0 moved, even after an overflow.
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(out.overflow());  // stays set
}

TEST(OutStreamArray, EmptyWritesChangeNothing) {
  unsigned char block[4];
  ISequentialOutStream_Array out(block, 4);
  std::uint32_t done = 7;
  EXPECT_EQ(out.write("x", 0, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(out.overflow());
  EXPECT_EQ(out.size(), 0u);
}

TEST(InStreamArray, DeliversZeroBytesPastItsEnd) {
  const unsigned char data[3] = {1, 2, 3};
  ISequentialInStream_Array in(data, 3);
  unsigned char buffer[8];
  std::uint32_t done = 0;
  EXPECT_EQ(in.read(buffer, 8, done), 0);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(in.read(buffer, 8, done), 0);
  // Once the array is used up, a read succeeds with 0 bytes.
  EXPECT_EQ(done, 0u);
}

TEST(InStreamString, ConsumesTheFrontOfTheString) {
  std::string text = "abc";
  ISequentialInStream_String in(text);
  char buffer[4] = {};
  std::uint32_t done = 0;
  EXPECT_EQ(in.read(buffer, 2, done), 0);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ab");
  // The string stream erases what it has delivered from the front of the caller's string.
  EXPECT_EQ(text, "c");
}

TEST(InStreamIstream, ReportsWhatTheStreamDelivered) {
  std::istringstream input("hello");
  ISequentialInStream_Istream in(input);
  char buffer[8];
  std::uint32_t done = 0;
  EXPECT_EQ(in.read(buffer, 3, done), 0);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(in.read(buffer, 8, done), 0);
  // Only two of "hello" remain after the first three.
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(in.read(buffer, 8, done), 0);  // ended and failed: still 0
  EXPECT_EQ(done, 0u);
}

TEST(OutStreamStringAndOstream, TakeEverything) {
  std::string text;
  ISequentialOutStream_String s(text);
  std::ostringstream os;
  ISequentialOutStream_Ostream o(os);
  std::uint32_t done = 0;
  for (ISequentialOutStream* out : {static_cast<ISequentialOutStream*>(&s),
                                    static_cast<ISequentialOutStream*>(&o)}) {
    EXPECT_EQ(out->write("abc", 3, done), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(out->write("de", 2, done), 0);
    // size() counts every byte written across calls, 3 + 2.
    EXPECT_EQ(out->size(), 5u);
    EXPECT_FALSE(out->overflow());
  }
  EXPECT_EQ(text, "abcde");
  EXPECT_EQ(os.str(), "abcde");
}

TEST(Crc32Streams, OstreamVariantMatchesTheCrcOfAbc) {
  std::ostringstream os;
  ISequentialOutStreamCRC32_Ostream out(os);
  EXPECT_EQ(out.crc, 0u);
  std::uint32_t done = 0;
  out.write("a", 1, done);
  out.write("bc", 2, done);
  // Two split writes give the same CRC as one pass over "abc".
  EXPECT_EQ(out.crc, 0x352441C2u);
  EXPECT_EQ(os.str(), "abc");
}

// Every variant, fed in uneven pieces, against zlib's CRC of what moved.
TEST(Crc32Streams, EveryVariantCountsExactlyTheBytesProcessed) {
  lzma_test::bytes raw = lzma_test::random_bytes(6000, 3);
  std::string data(raw.begin(), raw.end());
  // One pass over these pieces moves 1 + 0 + 7 + 300 + 4096 + 1000 = 5404 bytes.
  const std::uint32_t pieces[] = {1, 0, 7, 300, 4096, 1000};

  auto drain = [&](ISequentialInStream& in, ISequentialStreamCRC32& crc) {
    std::string got;
    char buffer[4096];
    // The first round reads 5404 bytes, the second reads the remaining 596, and later reads
    // deliver 0, so the total is exactly the 6000 bytes.
    for (int round = 0; round < 3; ++round)
      for (std::uint32_t piece : pieces) {
        std::uint32_t done = 0;
        EXPECT_EQ(in.read(buffer, piece, done), 0);
        got.append(buffer, done);
      }
    EXPECT_EQ(got, data);
    EXPECT_EQ(crc.crc, zlib_crc(got));
  };
  ISequentialInStreamCRC32_Array a(data.data(), static_cast<std::uint32_t>(data.size()));
  drain(a, a);
  std::string copy = data;
  ISequentialInStreamCRC32_String s(copy);
  drain(s, s);
  std::istringstream is(data);
  ISequentialInStreamCRC32_Istream i(is);
  drain(i, i);

  // Writes one pass of the pieces, 5404 bytes in total, and expects the CRC of only the first
  // `expect` bytes.
  auto fill = [&](ISequentialOutStream& out, ISequentialStreamCRC32& crc, std::uint32_t expect) {
    std::size_t at = 0;
    for (std::uint32_t piece : pieces) {
      std::uint32_t done = 0;
      EXPECT_EQ(out.write(data.data() + at, piece, done), 0);
      at += piece;
    }
    EXPECT_EQ(out.size(), expect);
    EXPECT_EQ(crc.crc, zlib_crc(data.substr(0, expect)));
  };
  std::vector<unsigned char> block(2000);
  // The array takes 2000 of the 5404 bytes, and its CRC must cover just those.
  ISequentialOutStreamCRC32_Array oa(block.data(), 2000);  // overflows: only 2000 count
  fill(oa, oa, 2000);
  EXPECT_TRUE(oa.overflow());
  std::string text;
  ISequentialOutStreamCRC32_String os(text);
  fill(os, os, 5404);
  std::ostringstream oss;
  ISequentialOutStreamCRC32_Ostream oo(oss);
  fill(oo, oo, 5404);
}

}  // namespace
