// How far two byte strings agree: the one comparison behind the match
// finder's searches and the coder's repeat and look-ahead checks.
#pragma once

#include <cstdint>
#include <cstring>

// First index in [from, limit) at which a and b differ, or limit. Reads no
// byte outside a[from, limit) and b[from, limit): eight bytes at a time while
// eight remain, then byte by byte.
inline std::uint32_t match_length(const unsigned char* a, const unsigned char* b,
                                  std::uint32_t from, std::uint32_t limit) {
  std::uint32_t n = from;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (std::uint64_t diff = x ^ y) {
      // The first differing byte is the lowest in memory order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return n + (static_cast<std::uint32_t>(__builtin_clzll(diff)) >> 3);
#else
      return n + (static_cast<std::uint32_t>(__builtin_ctzll(diff)) >> 3);
#endif
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}
