// CRC-32 by carry-less multiplication: the buffer is folded 64 bytes at a
// time into four 128-bit lanes, the lanes are folded into one, and a Barrett
// reduction leaves the 32-bit register. The constants are powers of x modulo
// the CRC polynomial, bit-reflected like the CRC itself:
//   k1 = x^(4*128+32), k2 = x^(4*128-32), k3 = x^(128+32), k4 = x^(128-32),
//   k5 = x^64 (all mod P, reflected and shifted left by one),
//   mu = floor(x^64 / P) reflected, and P itself.
#include "vexl/digest/crc32_paths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VEXL_HAVE_FOLDING 1
#endif

namespace crc32_paths {

#if VEXL_HAVE_FOLDING

namespace {

#define VEXL_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

VEXL_FOLDING_TARGET inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves x forward by one fold distance (the key pair k) and adds y.
VEXL_FOLDING_TARGET inline __m128i fold(__m128i x, __m128i y, __m128i k) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), y);
}

VEXL_FOLDING_TARGET inline __m128i add_sum(__m128i sums, __m128i bytes) {
  return _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
}

// length is at least 64 and a multiple of 16.
template <bool with_sum>
VEXL_FOLDING_TARGET std::uint32_t fold_blocks(const unsigned char* p, std::size_t length, std::uint32_t reg,
                                              std::uint32_t* sum) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly_mu = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  __m128i sums = _mm_setzero_si128();
  if (with_sum) sums = add_sum(add_sum(add_sum(add_sum(sums, x1), x2), x3), x4);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
  p += 64;
  length -= 64;

  while (length >= 64) {
    const __m128i y1 = load(p), y2 = load(p + 16), y3 = load(p + 32), y4 = load(p + 48);
    if (with_sum) sums = add_sum(add_sum(add_sum(add_sum(sums, y1), y2), y3), y4);
    x1 = fold(x1, y1, k1k2);
    x2 = fold(x2, y2, k1k2);
    x3 = fold(x3, y3, k1k2);
    x4 = fold(x4, y4, k1k2);
    p += 64;
    length -= 64;
  }

  x1 = fold(x1, x2, k3k4);
  x1 = fold(x1, x3, k3k4);
  x1 = fold(x1, x4, k3k4);
  while (length >= 16) {
    const __m128i y = load(p);
    if (with_sum) sums = add_sum(sums, y);
    x1 = fold(x1, y, k3k4);
    p += 16;
    length -= 16;
  }

  // 128 bits to 64: fold the low half onto the high one, then the low 32 bits
  // of what remains onto the rest.
  __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), t);

  // Barrett reduction to 32 bits.
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly_mu, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly_mu, 0x00);
  x1 = _mm_xor_si128(x1, t);

  if (with_sum) {
    const std::uint64_t total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                                static_cast<std::uint64_t>(_mm_extract_epi64(sums, 1));
    *sum += static_cast<std::uint32_t>(total);
  }
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

}  // namespace

bool folding_available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return available;
}

std::uint32_t folding_register(const unsigned char* data, std::size_t length, std::uint32_t reg,
                               std::uint32_t* sum) {
  if (length < 64) return table_register(data, length, reg, sum);
  const std::size_t bulk = length & ~std::size_t{15};
  reg = sum != nullptr ? fold_blocks<true>(data, bulk, reg, sum) : fold_blocks<false>(data, bulk, reg, sum);
  return table_register(data + bulk, length - bulk, reg, sum);
}

#else

bool folding_available() { return false; }

std::uint32_t folding_register(const unsigned char* data, std::size_t length, std::uint32_t reg,
                               std::uint32_t* sum) {
  return table_register(data, length, reg, sum);
}

#endif

}  // namespace crc32_paths
