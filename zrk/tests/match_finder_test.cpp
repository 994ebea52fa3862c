/*
 * Checks the binary-tree match finder against fixed sizes, hand-worked inputs and a brute-force
 * search. Each test calls create, then init over an array stream, then alternates find_matches and
 * advance once per position. find_matches returns the longest match length, or 0 when it is under
 * two. It fills distances indexed by length, each stored as the distance minus one. The last test
 * lowers position_ceiling so that a rebase happens, and checks that every reported match stays the
 * same across it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zrk/match_finder.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

// In each row, block equals dictionary plus reserve plus 0x1111, which is 4096 + 64 + 209 from the
// other create arguments. Each reserve fits max(dictionary / 2, 0x80000) + 0x100.
TEST(MatchFinder, SizesFollowFromTheDictionary) {
  struct row {
    std::uint32_t dictionary, reserve, block;
  } rows[] = {{0x10000, 0x80100, 0x91211}, {0x100000, 0x80100, 0x181211},
              {0x2000000, 0x1000100, 0x3001211}};
  for (const row& r : rows) {
    NBT2::CMatchFinderBinTree finder;
    // The third and fourth arguments always sum to 273, here 64 + 209.
    ASSERT_EQ(finder.create(r.dictionary, 4096, 64, 273 - 64), lzma_error::none);
    EXPECT_EQ(finder.reserve, r.reserve);
    EXPECT_EQ(finder.block_size, r.block);
  }
}

TEST(MatchFinder, EmptyInput) {
  NBT2::CMatchFinderBinTree finder;
  ASSERT_EQ(finder.create(0x10000, 4096, 32, 273 - 32), lzma_error::none);
  ISequentialInStream_Array in(nullptr, 0);
  ASSERT_EQ(finder.init(in), lzma_error::none);
  // With nothing read, the finder's position is already at the end of the stream.
  EXPECT_EQ(finder.position, finder.stream_position);
  // Sized 274 so that index 273, the largest length the arguments allow, fits.
  std::uint32_t distances[274];
  EXPECT_EQ(finder.find_matches(distances), 0u);
}

TEST(MatchFinder, PairSeenBeforeGivesLengthTwoAtOnce) {
  const unsigned char data[] = {'a', 'b', 'x', 'y', 'z', 'a', 'b', 'q', 'w'};
  NBT2::CMatchFinderBinTree finder;
  ASSERT_EQ(finder.create(0x10000, 4096, 32, 273 - 32), lzma_error::none);
  ISequentialInStream_Array in(data, sizeof(data));
  ASSERT_EQ(finder.init(in), lzma_error::none);
  std::uint32_t distances[274];
  // Positions 0 to 4 have no earlier occurrence of their own two bytes, so each reports no match.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(finder.find_matches(distances), 0u);
    finder.advance();
  }
  // At position 5, "ab" repeats from position 0, but 'q' differs from 'x', so the length stops at
  // 2.
  EXPECT_EQ(finder.find_matches(distances), 2u);
  EXPECT_EQ(distances[2], 4u);  // five back, stored minus one
}

TEST(MatchFinder, RunOfEqualBytesReportsTheLimitAtDistanceOne) {
  bytes data(300, 0x55);
  NBT2::CMatchFinderBinTree finder;
  ASSERT_EQ(finder.create(0x10000, 4096, 64, 273 - 64), lzma_error::none);
  ISequentialInStream_Array in(data.data(), 300);
  ASSERT_EQ(finder.init(in), lzma_error::none);
  std::uint32_t distances[274];
  EXPECT_EQ(finder.find_matches(distances), 0u);
  finder.advance();
  for (int p = 1; p < 300; ++p) {
    // The longest match is at distance one, capped by the limit and by the bytes left. For
    // example, p = 250 gives min(64, 50) = 50, and p = 299 leaves one byte, so 0.
    std::uint32_t expect = std::min<std::uint32_t>(64, 300 - p);
    if (expect < 2) expect = 0;
    ASSERT_EQ(finder.find_matches(distances), expect) << p;
    if (expect != 0) {
      // Stored distance 0 means distance one.
      ASSERT_EQ(distances[expect], 0u);
    }
    finder.advance();
  }
  // After 300 advances the finder has consumed the whole stream.
  EXPECT_EQ(finder.position, finder.stream_position);
}

// Against a brute-force search: the longest reported length is the longest
// match within the history (the search is never cut on such small data),
// and every reported distance really matches for its length.
void expect_brute_force_agreement(const bytes& data, std::uint32_t history, std::uint32_t limit) {
  NBT2::CMatchFinderBinTree finder;
  ASSERT_EQ(finder.create(history, 4096, limit, 273 - limit), lzma_error::none);
  ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(data.size()));
  ASSERT_EQ(finder.init(in), lzma_error::none);
  std::uint32_t distances[274];
  for (std::size_t p = 0; p < data.size(); ++p) {
    std::uint32_t found = finder.find_matches(distances);
    // A match can run no further than the limit or the end of the data.
    std::size_t cap = std::min<std::size_t>(limit, data.size() - p);
    std::uint32_t best = 0;
    // Tries every distance that the history allows and that stays inside the data. For example, p
    // = 3 tries distances 1 to 3.
    for (std::size_t back = 1; back <= std::min<std::size_t>(p, history); ++back) {
      std::uint32_t len = 0;
      while (len < cap && data[p + len] == data[p + len - back]) ++len;
      best = std::max(best, len);
    }
    // Lengths under two count as no match, as in the finder.
    if (best < 2 || cap < 2) best = 0;
    ASSERT_EQ(found, best) << p;
    for (std::uint32_t len = 2; len <= found; ++len) {
      // Converts the stored distance back to the real one by adding one.
      std::size_t back = std::size_t(distances[len]) + 1;
      ASSERT_LE(back, p);
      ASSERT_TRUE(std::equal(data.begin() + p, data.begin() + p + len, data.begin() + p - back));
    }
    finder.advance();
  }
}

TEST(MatchFinder, AgreesWithBruteForce) {
  bytes data = lzma_test::text_bytes(20000, 11);
  bytes noise = lzma_test::random_bytes(3000, 12);
  // Bytes 5000 to 7999 come from a four-symbol alphabet, which gives many short, competing
  // matches.
  for (std::size_t i = 0; i < noise.size(); ++i) data[5000 + i] = noise[i] % 4;
  expect_brute_force_agreement(data, 4096, 40);
}

// Periodic data, where a position's first candidate keeps the last one's
// distance (the finder then skips bytes it knows agree), broken by single
// changed bytes at every offset within the compared stretch.
TEST(MatchFinder, AgreesWithBruteForceOnBrokenPeriods) {
  for (std::uint32_t period : {1u, 2u, 3u, 7u}) {
    bytes data(6000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i % period);
    // Flips the top bit at gaps that keep changing: 3, 10, 17, 24 and on, wrapping through step %
    // 50 + 7, so the flipped bytes land at varied offsets.
    for (std::size_t i = 100, step = 3; i < data.size(); i += step, step = step % 50 + 7)
      data[i] ^= 0x80;
    SCOPED_TRACE(period);
    expect_brute_force_agreement(data, 4096, 40);
  }
}

// Positions are moved down near 2^31; lowering the point at which that
// happens shows the finder reports the same matches across it.
TEST(MatchFinder, RebaseKeepsEveryMatch) {
  // At 900000 bytes, a ceiling of 0x20000 forces several rebases.
  bytes data = lzma_test::repetitive_bytes(900000, 4);
  auto run = [&](std::uint32_t ceiling) {
    NBT2::CMatchFinderBinTree finder;
    EXPECT_EQ(finder.create(0x10000, 4096, 64, 273 - 64), lzma_error::none);
    finder.position_ceiling = ceiling;
    ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(finder.init(in), lzma_error::none);
    std::vector<std::uint32_t> seen;
    std::uint32_t distances[274];
    // Runs until every input byte has been visited, recording each length and its longest
    // distance.
    while (finder.position != finder.stream_position) {
      std::uint32_t len = finder.find_matches(distances);
      seen.push_back(len);
      if (len != 0) seen.push_back(distances[len]);
      finder.advance();
    }
    return seen;
  };
  // The default ceiling never triggers on this data, so the two sequences must match.
  EXPECT_EQ(run(0x7FFFFFFF), run(0x20000));
}

}  // namespace
