/*
 * Runs SHA-256 or SHA-512 through one sha2_context whose digest_length, 32 or 64, picks the branch
 * in every call. SHA-256 compresses 64-byte blocks with the x86 SHA instructions when
 * best_sha_path() allows, and with sha256_portable otherwise. SHA-512 compresses 128-byte blocks
 * with sha512_portable on every path. sha2_begin must succeed before sha2_add or sha2_finish,
 * because those read digest_length as set there. Finishing pushes the padding and big-endian bit
 * length through sha2_add and writes the state out big-endian.
 */
#include "vexl/digest/sha2.h"

#include "vexl/digest/byte_order.h"
#include "vexl/digest/digest_block_feed.h"
#include "vexl/digest/digest_cpu.h"
#include "vexl/digest/sha_constants.h"
#include "vexl/digest/sha_portable.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXL_SHA_EXTENSIONS 1
#endif

using namespace digest_detail;

namespace {

// Starting state for SHA-256, copied in by sha2_begin.
constexpr std::uint32_t h256[8] = {0x6A09E667u, 0xBB67AE85u, 0x3C6EF372u, 0xA54FF53Au,
                                   0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu, 0x5BE0CD19u};

// Starting state for SHA-512, copied in by sha2_begin.
constexpr std::uint64_t h512[8] = {
    0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull, 0x3C6EF372FE94F82Bull, 0xA54FF53A5F1D36F1ull,
    0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full, 0x1F83D9ABFB41BD6Bull, 0x5BE0CD19137E2179ull,
};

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

// The state is kept in two registers grouping A, B, E, F and C, D, G, H, the pairing the
// sha256rnds2 instruction takes; the target attribute limits these instructions to this function.
__attribute__((target("sha,sse4.1,ssse3"))) void compress256_extensions(std::uint32_t state[8],
                                                                         const unsigned char* p,
                                                                         std::size_t blocks) {
  // This mask byte-swaps each 32-bit word in place, keeping word order, so big-endian message
  // words load as numbers.
  const __m128i mask = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // Naming lanes high to low, the loads give DCBA and HGFE. These shuffles, the alignr and the
  // blend regroup them into ABEF and CDGH, and the code after the loop undoes the same steps.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, p += 64) {
    const __m128i abef_saved = abef;
    const __m128i cdgh_saved = cdgh;
    __m128i w[4];
    w[0] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
    // Sixteen groups make the 64 rounds; each group runs sha256rnds2 twice, two rounds each, with
    // the upper half of m moved down for the second call.
    SHA256_GROUP(0) SHA256_GROUP(1) SHA256_GROUP(2) SHA256_GROUP(3)
    SHA256_GROUP(4) SHA256_GROUP(5) SHA256_GROUP(6) SHA256_GROUP(7)
    SHA256_GROUP(8) SHA256_GROUP(9) SHA256_GROUP(10) SHA256_GROUP(11)
    SHA256_GROUP(12) SHA256_GROUP(13) SHA256_GROUP(14) SHA256_GROUP(15)
    abef = _mm_add_epi32(abef, abef_saved);
    cdgh = _mm_add_epi32(cdgh, cdgh_saved);
  }
  // Reverses the regrouping done before the loop, so the state is stored back as A to H.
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
#ifdef VEXL_SHA_EXTENSIONS
  // Decided on every call; SHA-512 has no such branch.
  if (best_sha_path() == sha_path::extensions) {
    compress256_extensions(state, p, blocks);
    return;
  }
#endif
  sha256_portable(state, p, blocks);
}

// No SHA instructions serve SHA-512.
void compress512(std::uint64_t state[8], const unsigned char* p, std::size_t blocks) {
  sha512_portable(state, p, blocks);
}

}  // namespace

// digest_length may be given in bytes or bits. A refused length returns 1 and leaves the context
// untouched.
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
  // digest_length picks the block size, 64 or 128; the buffer has 128 bytes, so both fit.
  if (context.digest_length == 32)
    feed_blocks<64>(context.buffer, context.fill, data, length,
                    [&](const unsigned char* p, std::size_t blocks) { compress256(context.state32, p, blocks); });
  else
    feed_blocks<128>(context.buffer, context.fill, data, length,
                     [&](const unsigned char* p, std::size_t blocks) { compress512(context.state64, p, blocks); });
}

void sha2_finish(sha2_context& context, unsigned char* out) {
  // 256 bytes covers the largest SHA-512 tail, a pad of 240 plus the 16 length bytes.
  unsigned char tail[256] = {0x80};
  if (context.digest_length == 32) {
    const std::uint64_t bits = context.length * 8;
    // For fill 56, pad is 64, and 56 + 64 + 8 = 128 gives two blocks.
    const std::size_t pad = (context.fill < 56 ? 56 : 120) - context.fill;
    store_be64(tail + pad, bits);
    sha2_add(context, tail, pad + 8);
    for (int i = 0; i < 8; ++i) store_be32(out + 4 * i, context.state32[i]);
  } else {
    // A 128-bit length field; the high half holds what the byte count
    // loses when turned into bits.
    const std::uint64_t bits_low = context.length << 3;
    // For a length of 2^61 bytes, bits_low is 0 and bits_high is 1.
    const std::uint64_t bits_high = context.length >> 61;
    // For fill 112, pad is 128, and 112 + 128 + 16 = 256 gives two 128-byte blocks; for fill 0,
    // pad is 112 and one block results.
    const std::size_t pad = (context.fill < 112 ? 112 : 240) - context.fill;
    store_be64(tail + pad, bits_high);
    store_be64(tail + pad + 8, bits_low);
    sha2_add(context, tail, pad + 16);
    for (int i = 0; i < 8; ++i) store_be64(out + 8 * i, context.state64[i]);
  }
}

// Returns 1 without writing out when sha2_begin refuses the length.
int sha2(unsigned char* out, const unsigned char* data, std::size_t length, unsigned digest_length) {
  sha2_context context;
  if (sha2_begin(context, digest_length) != 0) return 1;
  sha2_add(context, data, length);
  sha2_finish(context, out);
  return 0;
}

// The 32-bit length is widened to size_t, and the return value is ignored because 32 and 64 are
// always accepted.
void sha256_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) { sha2(out, data, length, 32); }
void sha512_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) { sha2(out, data, length, 64); }
