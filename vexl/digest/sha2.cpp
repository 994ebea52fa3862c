#include "vexl/digest/sha2.h"

#include "vexl/digest/digest_block_feed.h"
#include "vexl/digest/digest_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXL_SHA_EXTENSIONS 1
#endif

using namespace digest_detail;

namespace {

alignas(16) constexpr std::uint32_t k256[64] = {
    0x428A2F98u, 0x71374491u, 0xB5C0FBCFu, 0xE9B5DBA5u, 0x3956C25Bu, 0x59F111F1u, 0x923F82A4u, 0xAB1C5ED5u,
    0xD807AA98u, 0x12835B01u, 0x243185BEu, 0x550C7DC3u, 0x72BE5D74u, 0x80DEB1FEu, 0x9BDC06A7u, 0xC19BF174u,
    0xE49B69C1u, 0xEFBE4786u, 0x0FC19DC6u, 0x240CA1CCu, 0x2DE92C6Fu, 0x4A7484AAu, 0x5CB0A9DCu, 0x76F988DAu,
    0x983E5152u, 0xA831C66Du, 0xB00327C8u, 0xBF597FC7u, 0xC6E00BF3u, 0xD5A79147u, 0x06CA6351u, 0x14292967u,
    0x27B70A85u, 0x2E1B2138u, 0x4D2C6DFCu, 0x53380D13u, 0x650A7354u, 0x766A0ABBu, 0x81C2C92Eu, 0x92722C85u,
    0xA2BFE8A1u, 0xA81A664Bu, 0xC24B8B70u, 0xC76C51A3u, 0xD192E819u, 0xD6990624u, 0xF40E3585u, 0x106AA070u,
    0x19A4C116u, 0x1E376C08u, 0x2748774Cu, 0x34B0BCB5u, 0x391C0CB3u, 0x4ED8AA4Au, 0x5B9CCA4Fu, 0x682E6FF3u,
    0x748F82EEu, 0x78A5636Fu, 0x84C87814u, 0x8CC70208u, 0x90BEFFFAu, 0xA4506CEBu, 0xBEF9A3F7u, 0xC67178F2u,
};

constexpr std::uint32_t h256[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                   0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

alignas(16) constexpr std::uint64_t k512[80] = {
    0x428A2F98D728AE22ull, 0x7137449123EF65CDull, 0xB5C0FBCFEC4D3B2Full, 0xE9B5DBA58189DBBCull,
    0x3956C25BF348B538ull, 0x59F111F1B605D019ull, 0x923F82A4AF194F9Bull, 0xAB1C5ED5DA6D8118ull,
    0xD807AA98A3030242ull, 0x12835B0145706FBEull, 0x243185BE4EE4B28Cull, 0x550C7DC3D5FFB4E2ull,
    0x72BE5D74F27B896Full, 0x80DEB1FE3B1696B1ull, 0x9BDC06A725C71235ull, 0xC19BF174CF692694ull,
    0xE49B69C19EF14AD2ull, 0xEFBE4786384F25E3ull, 0x0FC19DC68B8CD5B5ull, 0x240CA1CC77AC9C65ull,
    0x2DE92C6F592B0275ull, 0x4A7484AA6EA6E483ull, 0x5CB0A9DCBD41FBD4ull, 0x76F988DA831153B5ull,
    0x983E5152EE66DFABull, 0xA831C66D2DB43210ull, 0xB00327C898FB213Full, 0xBF597FC7BEEF0EE4ull,
    0xC6E00BF33DA88FC2ull, 0xD5A79147930AA725ull, 0x06CA6351E003826Full, 0x142929670A0E6E70ull,
    0x27B70A8546D22FFCull, 0x2E1B21385C26C926ull, 0x4D2C6DFC5AC42AEDull, 0x53380D139D95B3DFull,
    0x650A73548BAF63DEull, 0x766A0ABB3C77B2A8ull, 0x81C2C92E47EDAEE6ull, 0x92722C851482353Bull,
    0xA2BFE8A14CF10364ull, 0xA81A664BBC423001ull, 0xC24B8B70D0F89791ull, 0xC76C51A30654BE30ull,
    0xD192E819D6EF5218ull, 0xD69906245565A910ull, 0xF40E35855771202Aull, 0x106AA07032BBD1B8ull,
    0x19A4C116B8D2D0C8ull, 0x1E376C085141AB53ull, 0x2748774CDF8EEB99ull, 0x34B0BCB5E19B48A8ull,
    0x391C0CB3C5C95A63ull, 0x4ED8AA4AE3418ACBull, 0x5B9CCA4F7763E373ull, 0x682E6FF3D6B2B8A3ull,
    0x748F82EE5DEFB2FCull, 0x78A5636F43172F60ull, 0x84C87814A1F0AB72ull, 0x8CC702081A6439ECull,
    0x90BEFFFA23631E28ull, 0xA4506CEBDE82BDE9ull, 0xBEF9A3F7B2C67915ull, 0xC67178F2E372532Bull,
    0xCA273ECEEA26619Cull, 0xD186B8C721C0C207ull, 0xEADA7DD6CDE0EB1Eull, 0xF57D4F7FEE6ED178ull,
    0x06F067AA72176FBAull, 0x0A637DC5A2C898A6ull, 0x113F9804BEF90DAEull, 0x1B710B35131C471Bull,
    0x28DB77F523047D84ull, 0x32CAAB7B40C72493ull, 0x3C9EBE0A15C9BEBCull, 0x431D67C49C100D4Cull,
    0x4CC5D4BECB3E42B6ull, 0x597F299CFC657E2Aull, 0x5FCB6FAB3AD6FAECull, 0x6C44198C4A475817ull,
};

constexpr std::uint64_t h512[8] = {
    0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull,
    0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full, 0x1F83D9ABFB41BD6Bull, 0x5BE0CD19137E2179ull,
};

// The message schedule, with the round constants added, is worked out 16
// rounds ahead of the rounds that use it, a word (or a group of words) per
// round: the schedule depends on the data alone, so it runs alongside the
// rounds instead of before them. Plain code keeps a rolling window of 16
// words; with SSE2 the window sits in registers, and a step makes two words
// of SHA-512 or four of SHA-256.

// Plain schedule: window and steps for either variant.
template <typename kind>
struct plain_schedule {
  using word = typename kind::word;
  word w[16];

  VEXL_DIGEST_INLINE void start(const unsigned char* p, word wk[]) {
    for (int i = 0; i < 16; ++i) {
      w[i] = kind::load(p + sizeof(word) * i);
      wk[i] = w[i] + kind::k[i];
    }
  }
  // Makes word j = first + i from the window, where first is a multiple of 16.
  template <int i>
  VEXL_DIGEST_INLINE void step(word wk[], int first) {
    w[i] += kind::small_sigma1(w[(i + 14) & 15]) + w[(i + 9) & 15] + kind::small_sigma0(w[(i + 1) & 15]);
    wk[first + i] = w[i] + kind::k[first + i];
  }
};

#ifdef __SSE2__
VEXL_DIGEST_INLINE __m128i ror64x2(__m128i x, int n) { return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n)); }
// The high word of a, then the low word of b.
VEXL_DIGEST_INLINE __m128i middle64(__m128i a, __m128i b) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
}

// x[j % 8] holds words first+2j-16 and first+2j-15 when step j makes words
// first+2j and first+2j+1.
struct sse2_schedule512 {
  __m128i x[8];

  VEXL_DIGEST_INLINE void start(const unsigned char* p, std::uint64_t wk[]) {
    for (int j = 0; j < 8; ++j) {
      x[j] = _mm_set_epi64x(static_cast<long long>(load_be64(p + 16 * j + 8)),
                            static_cast<long long>(load_be64(p + 16 * j)));
      store(wk, 2 * j, x[j]);
    }
  }
  template <int i>
  VEXL_DIGEST_INLINE void step(std::uint64_t wk[], int first) {
    if (i % 2 != 0) return;
    constexpr int j = i / 2;
    const __m128i w15 = middle64(x[j], x[(j + 1) % 8]);
    const __m128i w7 = middle64(x[(j + 4) % 8], x[(j + 5) % 8]);
    const __m128i w2 = x[(j + 7) % 8];
    const __m128i s0 = _mm_xor_si128(_mm_xor_si128(ror64x2(w15, 1), ror64x2(w15, 8)), _mm_srli_epi64(w15, 7));
    const __m128i s1 = _mm_xor_si128(_mm_xor_si128(ror64x2(w2, 19), ror64x2(w2, 61)), _mm_srli_epi64(w2, 6));
    x[j] = _mm_add_epi64(_mm_add_epi64(x[j], s0), _mm_add_epi64(w7, s1));
    store(wk, first + i, x[j]);
  }
  static VEXL_DIGEST_INLINE void store(std::uint64_t wk[], int at, __m128i words) {
    _mm_store_si128(reinterpret_cast<__m128i*>(wk + at),
                    _mm_add_epi64(words, _mm_load_si128(reinterpret_cast<const __m128i*>(k512 + at))));
  }
};

VEXL_DIGEST_INLINE __m128i shr32x4(__m128i x, int n) { return _mm_srli_epi32(x, n); }
VEXL_DIGEST_INLINE __m128i shl32x4(__m128i x, int n) { return _mm_slli_epi32(x, n); }
// The last three words of a, then the first of b.
VEXL_DIGEST_INLINE __m128i next32(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_srli_si128(a, 4), _mm_slli_si128(b, 12));
}
VEXL_DIGEST_INLINE __m128i small_sigma0_x4(__m128i x) {
  return _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(shr32x4(x, 7), shr32x4(x, 18)), shr32x4(x, 3)),
                       _mm_xor_si128(shl32x4(x, 25), shl32x4(x, 14)));
}
VEXL_DIGEST_INLINE __m128i small_sigma1_x4(__m128i x) {
  return _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(shr32x4(x, 17), shr32x4(x, 19)), shr32x4(x, 10)),
                       _mm_xor_si128(shl32x4(x, 15), shl32x4(x, 13)));
}

// x[j % 4] holds words first+4j-16 to first+4j-13 when step j makes words
// first+4j to first+4j+3. The last two of those need the first two, so
// sigma1 runs in two halves.
struct sse2_schedule256 {
  __m128i x[4];

  VEXL_DIGEST_INLINE void start(const unsigned char* p, std::uint32_t wk[]) {
    for (int j = 0; j < 4; ++j) {
      x[j] = _mm_set_epi32(static_cast<int>(load_be32(p + 16 * j + 12)), static_cast<int>(load_be32(p + 16 * j + 8)),
                           static_cast<int>(load_be32(p + 16 * j + 4)), static_cast<int>(load_be32(p + 16 * j)));
      store(wk, 4 * j, x[j]);
    }
  }
  template <int i>
  VEXL_DIGEST_INLINE void step(std::uint32_t wk[], int first) {
    if (i % 4 != 0) return;
    constexpr int j = i / 4;
    const __m128i w15 = next32(x[j], x[(j + 1) % 4]);
    const __m128i w7 = next32(x[(j + 2) % 4], x[(j + 3) % 4]);
    __m128i t = _mm_add_epi32(_mm_add_epi32(x[j], small_sigma0_x4(w15)), w7);
    const __m128i w2 = _mm_shuffle_epi32(x[(j + 3) % 4], _MM_SHUFFLE(3, 2, 3, 2));
    t = _mm_add_epi32(t, _mm_move_epi64(small_sigma1_x4(w2)));
    const __m128i low = _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 1, 0));
    x[j] = _mm_add_epi32(t, _mm_slli_si128(small_sigma1_x4(low), 8));
    store(wk, first + i, x[j]);
  }
  static VEXL_DIGEST_INLINE void store(std::uint32_t wk[], int at, __m128i words) {
    _mm_store_si128(reinterpret_cast<__m128i*>(wk + at),
                    _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(k256 + at))));
  }
};
#endif

struct sha256_kind {
  using word = std::uint32_t;
  static constexpr int rounds = 64;
  static constexpr const word* k = k256;
  static word big_sigma0(word x) { return rotr32(x, 2) ^ rotr32(x, 13) ^ rotr32(x, 22); }
  static word big_sigma1(word x) { return rotr32(x, 6) ^ rotr32(x, 11) ^ rotr32(x, 25); }
  static word small_sigma0(word x) { return rotr32(x, 7) ^ rotr32(x, 18) ^ (x >> 3); }
  static word small_sigma1(word x) { return rotr32(x, 17) ^ rotr32(x, 19) ^ (x >> 10); }
  static word load(const unsigned char* p) { return load_be32(p); }
#ifdef __SSE2__
  using schedule = sse2_schedule256;
#else
  using schedule = plain_schedule<sha256_kind>;
#endif
};

struct sha512_kind {
  using word = std::uint64_t;
  static constexpr int rounds = 80;
  static constexpr const word* k = k512;
  static word big_sigma0(word x) { return rotr64(x, 28) ^ rotr64(x, 34) ^ rotr64(x, 39); }
  static word big_sigma1(word x) { return rotr64(x, 14) ^ rotr64(x, 18) ^ rotr64(x, 41); }
  static word small_sigma0(word x) { return rotr64(x, 1) ^ rotr64(x, 8) ^ (x >> 7); }
  static word small_sigma1(word x) { return rotr64(x, 19) ^ rotr64(x, 61) ^ (x >> 6); }
  static word load(const unsigned char* p) { return load_be64(p); }
#ifdef __SSE2__
  using schedule = sse2_schedule512;
#else
  using schedule = plain_schedule<sha512_kind>;
#endif
};

// One round with the eight working words named in their current roles, and
// a step of the schedule for 16 rounds later when `ahead`. The choice is
// written as a sum of disjoint bit sets so that it adds in any order; the
// majority reuses a ^ b of the round before (this round's b ^ c).
#define SHA2_ROUND(a, b, c, d, e, f, g, h, i)                                             \
  {                                                                                        \
    if (ahead) schedule.template step<i>(wk, base + 16);                                   \
    const word t1 = h + wk[base + (i)] + (e & f) + (~e & g) + kind::big_sigma1(e);         \
    const word ab = a ^ b;                                                                 \
    const word t2 = kind::big_sigma0(a) + ((ab & bc) ^ b);                                 \
    bc = ab;                                                                               \
    d += t1;                                                                               \
    h = t1 + t2;                                                                           \
  }

#define SHA2_SIXTEEN                           \
  SHA2_ROUND(a, b, c, d, e, f, g, h, 0)        \
  SHA2_ROUND(h, a, b, c, d, e, f, g, 1)        \
  SHA2_ROUND(g, h, a, b, c, d, e, f, 2)        \
  SHA2_ROUND(f, g, h, a, b, c, d, e, 3)        \
  SHA2_ROUND(e, f, g, h, a, b, c, d, 4)        \
  SHA2_ROUND(d, e, f, g, h, a, b, c, 5)        \
  SHA2_ROUND(c, d, e, f, g, h, a, b, 6)        \
  SHA2_ROUND(b, c, d, e, f, g, h, a, 7)        \
  SHA2_ROUND(a, b, c, d, e, f, g, h, 8)        \
  SHA2_ROUND(h, a, b, c, d, e, f, g, 9)        \
  SHA2_ROUND(g, h, a, b, c, d, e, f, 10)       \
  SHA2_ROUND(f, g, h, a, b, c, d, e, 11)       \
  SHA2_ROUND(e, f, g, h, a, b, c, d, 12)       \
  SHA2_ROUND(d, e, f, g, h, a, b, c, 13)       \
  SHA2_ROUND(c, d, e, f, g, h, a, b, 14)       \
  SHA2_ROUND(b, c, d, e, f, g, h, a, 15)

template <typename kind>
VEXL_DIGEST_INLINE void compress_portable(typename kind::word state[8], const unsigned char* p, std::size_t blocks) {
  using word = typename kind::word;
  for (; blocks > 0; --blocks, p += 16 * sizeof(word)) {
    alignas(16) word wk[kind::rounds];
    typename kind::schedule schedule;
    schedule.start(p, wk);
    word a = state[0], b = state[1], c = state[2], d = state[3];
    word e = state[4], f = state[5], g = state[6], h = state[7];
    word bc = b ^ c;
    for (int base = 0; base < kind::rounds - 16; base += 16) {
      constexpr bool ahead = true;
      SHA2_SIXTEEN
    }
    {
      constexpr bool ahead = false;
      constexpr int base = kind::rounds - 16;
      SHA2_SIXTEEN
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#undef SHA2_SIXTEEN
#undef SHA2_ROUND

void compress256_plain(std::uint32_t state[8], const unsigned char* p, std::size_t blocks) {
  compress_portable<sha256_kind>(state, p, blocks);
}
void compress512_plain(std::uint64_t state[8], const unsigned char* p, std::size_t blocks) {
  compress_portable<sha512_kind>(state, p, blocks);
}
#ifdef VEXL_DIGEST_BMI2
VEXL_DIGEST_BMI2_TARGET void compress256_bmi2(std::uint32_t state[8], const unsigned char* p, std::size_t blocks) {
  compress_portable<sha256_kind>(state, p, blocks);
}
VEXL_DIGEST_BMI2_TARGET void compress512_bmi2(std::uint64_t state[8], const unsigned char* p, std::size_t blocks) {
  compress_portable<sha512_kind>(state, p, blocks);
}
#endif

#ifdef VEXL_SHA_EXTENSIONS
// Four rounds per group g (0..15); w[] rotates through the message schedule.
#define SHA256_GROUP(g)                                                                         \
  {                                                                                             \
    if ((g) > 0 && (g) < 4)                                                                     \
      w[(g) % 4] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * (g))), mask); \
    __m128i m = _mm_add_epi32(w[(g) % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(k256 + 4 * (g)))); \
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, m);                                                \
    if ((g) >= 3 && (g) <= 14) {                                                                \
      const __m128i t = _mm_alignr_epi8(w[(g) % 4], w[((g) + 3) % 4], 4);                       \
      w[((g) + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(w[((g) + 1) % 4], t), w[(g) % 4]);  \
    }                                                                                           \
    m = _mm_shuffle_epi32(m, 0x0E);                                                             \
    abef = _mm_sha256rnds2_epu32(abef, cdgh, m);                                                \
    if ((g) >= 1 && (g) <= 12) w[((g) + 3) % 4] = _mm_sha256msg1_epu32(w[((g) + 3) % 4], w[(g) % 4]); \
  }

__attribute__((target("sha,sse4.1,ssse3"))) void compress256_extensions(std::uint32_t state[8],
                                                                         const unsigned char* p,
                                                                         std::size_t blocks) {
  const __m128i mask = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abef_saved = abef;
    const __m128i cdgh_saved = cdgh;
    __m128i w[4];
    w[0] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
    SHA256_GROUP(0) SHA256_GROUP(1) SHA256_GROUP(2) SHA256_GROUP(3)
    SHA256_GROUP(4) SHA256_GROUP(5) SHA256_GROUP(6) SHA256_GROUP(7)
    SHA256_GROUP(8) SHA256_GROUP(9) SHA256_GROUP(10) SHA256_GROUP(11)
    SHA256_GROUP(12) SHA256_GROUP(13) SHA256_GROUP(14) SHA256_GROUP(15)
    abef = _mm_add_epi32(abef, abef_saved);
    cdgh = _mm_add_epi32(cdgh, cdgh_saved);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}
#undef SHA256_GROUP
#endif

void compress256(std::uint32_t state[8], const unsigned char* p, std::size_t blocks) {
  switch (best_sha_path()) {
#ifdef VEXL_SHA_EXTENSIONS
    case sha_path::extensions:
      compress256_extensions(state, p, blocks);
      return;
#endif
#ifdef VEXL_DIGEST_BMI2
    case sha_path::bmi2:
      compress256_bmi2(state, p, blocks);
      return;
#endif
    default:
      compress256_plain(state, p, blocks);
  }
}

// No SHA instructions serve SHA-512.
void compress512(std::uint64_t state[8], const unsigned char* p, std::size_t blocks) {
#ifdef VEXL_DIGEST_BMI2
  if (best_sha_path() != sha_path::plain) {
    compress512_bmi2(state, p, blocks);
    return;
  }
#endif
  compress512_plain(state, p, blocks);
}

}  // namespace

int sha2_begin(sha2_context& context, unsigned digest_length) {
  if (digest_length == 32 || digest_length == 256) {
    context.digest_length = 32;
    for (int i = 0; i < 8; ++i) context.state32[i] = h256[i];
  } else if (digest_length == 64 || digest_length == 512) {
    context.digest_length = 64;
    for (int i = 0; i < 8; ++i) context.state64[i] = h512[i];
  } else {
    return 1;
  }
  context.length = 0;
  context.fill = 0;
  return 0;
}

void sha2_add(sha2_context& context, const unsigned char* data, std::size_t length) {
  context.length += length;
  if (context.digest_length == 32)
    feed_blocks<64>(context.buffer, context.fill, data, length,
                    [&](const unsigned char* p, std::size_t blocks) { compress256(context.state32, p, blocks); });
  else
    feed_blocks<128>(context.buffer, context.fill, data, length,
                     [&](const unsigned char* p, std::size_t blocks) { compress512(context.state64, p, blocks); });
}

void sha2_finish(sha2_context& context, unsigned char* out) {
  unsigned char tail[256] = {0x80};
  if (context.digest_length == 32) {
    const std::uint64_t bits = context.length * 8;
    const std::size_t pad = (context.fill < 56 ? 56 : 120) - context.fill;
    store_be64(tail + pad, bits);
    sha2_add(context, tail, pad + 8);
    for (int i = 0; i < 8; ++i) store_be32(out + 4 * i, context.state32[i]);
  } else {
    // A 128-bit length field; the high half holds what the byte count
    // loses when turned into bits.
    const std::uint64_t bits_low = context.length << 3;
    const std::uint64_t bits_high = context.length >> 61;
    const std::size_t pad = (context.fill < 112 ? 112 : 240) - context.fill;
    store_be64(tail + pad, bits_high);
    store_be64(tail + pad + 8, bits_low);
    sha2_add(context, tail, pad + 16);
    for (int i = 0; i < 8; ++i) store_be64(out + 8 * i, context.state64[i]);
  }
}

int sha2(unsigned char* out, const unsigned char* data, std::size_t length, unsigned digest_length) {
  sha2_context context;
  if (sha2_begin(context, digest_length) != 0) return 1;
  sha2_add(context, data, length);
  sha2_finish(context, out);
  return 0;
}

void sha256_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) { sha2(out, data, length, 32); }
void sha512_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) { sha2(out, data, length, 64); }
