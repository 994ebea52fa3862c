// Vector helpers for the SHA message schedules. The same schedule code runs
// one block in SSE2 registers (every x86-64 processor) or two blocks side by
// side in AVX2 registers, one block in each 128-bit half: every operation
// here stays within 128-bit halves, so the blocks never mix. The schedule
// depends on the data alone, so the second block's words are ready when its
// rounds begin.
#pragma once

#if defined(__SSE2__)
#include <immintrin.h>

#include <cstdint>

#include "vexl/digest/digest_cpu.h"

#define VEXL_DIGEST_SIMD 1

namespace digest_detail {

struct sse2_lanes {
  using type = __m128i;
  static constexpr int blocks = 1;
  static VEXL_DIGEST_INLINE type add32(type a, type b) { return _mm_add_epi32(a, b); }
  static VEXL_DIGEST_INLINE type add64(type a, type b) { return _mm_add_epi64(a, b); }
  static VEXL_DIGEST_INLINE type bxor(type a, type b) { return _mm_xor_si128(a, b); }
  static VEXL_DIGEST_INLINE type bor(type a, type b) { return _mm_or_si128(a, b); }
  static VEXL_DIGEST_INLINE type shr32(type a, int n) { return _mm_srli_epi32(a, n); }
  static VEXL_DIGEST_INLINE type shl32(type a, int n) { return _mm_slli_epi32(a, n); }
  static VEXL_DIGEST_INLINE type shr64(type a, int n) { return _mm_srli_epi64(a, n); }
  static VEXL_DIGEST_INLINE type shl64(type a, int n) { return _mm_slli_epi64(a, n); }
  // Whole 32-bit words moved toward word 0 (down) or away from it (up).
  template <int words>
  static VEXL_DIGEST_INLINE type down(type a) { return _mm_srli_si128(a, 4 * words); }
  template <int words>
  static VEXL_DIGEST_INLINE type up(type a) { return _mm_slli_si128(a, 4 * words); }
  template <int order>
  static VEXL_DIGEST_INLINE type shuffle32(type a) { return _mm_shuffle_epi32(a, order); }
  // The high 64 bits of a, then the low 64 bits of b.
  static VEXL_DIGEST_INLINE type middle64(type a, type b) {
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
  }
  // The low 64 bits of a, the rest cleared.
  static VEXL_DIGEST_INLINE type low64(type a) { return _mm_move_epi64(a); }
  // Each 64-bit word turned right by 8 bits.
  static VEXL_DIGEST_INLINE type rotr64_8(type a) { return bor(shr64(a, 8), shl64(a, 56)); }
  // 128 bits of each block's words from word `at`.
  template <typename word>
  static VEXL_DIGEST_INLINE type load(const word* const from[], int at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[0] + at));
  }
  // v plus the constants k[at..] (32- or 64-bit additions) into each block's out[b] + at.
  template <typename word>
  static VEXL_DIGEST_INLINE void store_plus(type v, const word* k, word* const out[], int at) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + at), sizeof(word) == 4 ? add32(v, c) : add64(v, c));
  }
};

#if defined(__x86_64__) || defined(__i386__)
#define VEXL_DIGEST_AVX2 1
#define VEXL_AVX2_INLINE __attribute__((always_inline, target("avx2"))) inline

struct avx2_lanes {
  using type = __m256i;
  static constexpr int blocks = 2;
  static VEXL_AVX2_INLINE type add32(type a, type b) { return _mm256_add_epi32(a, b); }
  static VEXL_AVX2_INLINE type add64(type a, type b) { return _mm256_add_epi64(a, b); }
  static VEXL_AVX2_INLINE type bxor(type a, type b) { return _mm256_xor_si256(a, b); }
  static VEXL_AVX2_INLINE type bor(type a, type b) { return _mm256_or_si256(a, b); }
  static VEXL_AVX2_INLINE type shr32(type a, int n) { return _mm256_srli_epi32(a, n); }
  static VEXL_AVX2_INLINE type shl32(type a, int n) { return _mm256_slli_epi32(a, n); }
  static VEXL_AVX2_INLINE type shr64(type a, int n) { return _mm256_srli_epi64(a, n); }
  static VEXL_AVX2_INLINE type shl64(type a, int n) { return _mm256_slli_epi64(a, n); }
  template <int words>
  static VEXL_AVX2_INLINE type down(type a) { return _mm256_srli_si256(a, 4 * words); }
  template <int words>
  static VEXL_AVX2_INLINE type up(type a) { return _mm256_slli_si256(a, 4 * words); }
  template <int order>
  static VEXL_AVX2_INLINE type shuffle32(type a) { return _mm256_shuffle_epi32(a, order); }
  static VEXL_AVX2_INLINE type middle64(type a, type b) {
    return _mm256_castpd_si256(_mm256_shuffle_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b), 5));
  }
  static VEXL_AVX2_INLINE type low64(type a) { return _mm256_blend_epi32(_mm256_setzero_si256(), a, 0x33); }
  // A byte shuffle does it in one step.
  static VEXL_AVX2_INLINE type rotr64_8(type a) {
    const __m256i order = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,
                                           1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
    return _mm256_shuffle_epi8(a, order);
  }
  template <typename word>
  static VEXL_AVX2_INLINE type load(const word* const from[], int at) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[0] + at));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[1] + at));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
  }
  template <typename word>
  static VEXL_AVX2_INLINE void store_plus(type v, const word* k, word* const out[], int at) {
    const __m256i c = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k + at)));
    const __m256i sum = sizeof(word) == 4 ? add32(v, c) : add64(v, c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + at), _mm256_castsi256_si128(sum));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1] + at), _mm256_extracti128_si256(sum, 1));
  }
};
#endif

}  // namespace digest_detail

#endif
