// How far two byte strings agree: the one comparison behind the match
// finder's searches and the coder's repeat and look-ahead checks.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace match_length_detail {

inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Index of the first differing byte within a nonzero XOR of two loads.
inline std::uint32_t first_difference(std::uint64_t diff) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<std::uint32_t>(__builtin_clzll(diff)) >> 3;
#else
  return static_cast<std::uint32_t>(__builtin_ctzll(diff)) >> 3;
#endif
}

}  // namespace match_length_detail

// First index in [from, limit) at which a and b differ, or limit (from when
// it is beyond limit). Over-read rule: none. It reads no byte outside
// a[from, limit) and b[from, limit), so callers need no slack past limit:
// sixteen bytes at a time where SSE2 is there, else eight; after at least
// one full step the rest is one step ending at limit (its bytes before the
// last step's end are known to agree); shorter strings go one byte at a time.
inline std::uint32_t match_length(const unsigned char* a, const unsigned char* b,
                                  std::uint32_t from, std::uint32_t limit) {
  using namespace match_length_detail;
  std::uint32_t n = from;
#if defined(__SSE2__)
  auto differs16 = [a, b](std::uint32_t at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
  };
  if (n + 16 <= limit) {
    do {
      if (unsigned diff = differs16(n)) return n + static_cast<std::uint32_t>(__builtin_ctz(diff));
      n += 16;
    } while (n + 16 <= limit);
    if (n == limit) return n;
    n = limit - 16;
    if (unsigned diff = differs16(n)) return n + static_cast<std::uint32_t>(__builtin_ctz(diff));
    return limit;
  }
#endif
  if (n + 8 <= limit) {
    do {
      if (std::uint64_t diff = load8(a + n) ^ load8(b + n)) return n + first_difference(diff);
      n += 8;
    } while (n + 8 <= limit);
    if (n == limit) return n;
    n = limit - 8;
    if (std::uint64_t diff = load8(a + n) ^ load8(b + n)) return n + first_difference(diff);
    return limit;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}
