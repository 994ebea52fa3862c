// The shared comparison against a plain byte loop: a difference at every
// offset around the eight-byte steps, every start and limit, and no read
// past the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zrk/match_length.h"

namespace {

std::uint32_t byte_loop(const unsigned char* a, const unsigned char* b, std::uint32_t from,
                        std::uint32_t limit) {
  std::uint32_t n = from;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

TEST(MatchLength, AgreesWithAByteLoop) {
  constexpr std::uint32_t size = 40;
  for (std::uint32_t differ = 0; differ <= size; ++differ) {
    std::vector<unsigned char> a(size), b(size);
    for (std::uint32_t i = 0; i < size; ++i) a[i] = b[i] = static_cast<unsigned char>(i * 7 + 1);
    if (differ < size) b[differ] ^= 0x80;
    for (std::uint32_t from = 0; from <= size; ++from)
      for (std::uint32_t limit = 0; limit <= size; ++limit)
        ASSERT_EQ(match_length(a.data(), b.data(), from, limit),
                  byte_loop(a.data(), b.data(), from, limit))
            << "differ " << differ << " from " << from << " limit " << limit;
  }
}

// Overlapping strings, as a repeat at a short distance compares them.
TEST(MatchLength, OverlappingRunsAtShortDistances) {
  std::vector<unsigned char> data(300, 0xFF);
  data[290] = 0;
  for (std::ptrdiff_t back = 1; back <= 16; ++back) {
    const unsigned char* cur = data.data() + 20;
    EXPECT_EQ(match_length(cur, cur - back, 0, 273), 270u) << back;
  }
}

// Each string sits at the very end of its own allocation, so the sanitizer
// reports any read past the limit.
TEST(MatchLength, ReadsNothingPastTheLimit) {
  for (std::uint32_t limit = 0; limit <= 20; ++limit) {
    std::vector<unsigned char> a(limit, 0x55), b(limit, 0x55);
    EXPECT_EQ(match_length(a.data(), b.data(), 0, limit), limit);
  }
}

}  // namespace
