/*
 * Computes SHA-1 over 64-byte blocks gathered by feed_blocks. Each compression uses either the x86
 * SHA instructions or sha1_portable, chosen on every call through best_sha_path(). The incremental
 * calls run begin, any number of adds, then finish. Finish appends the 0x80 marker and the
 * big-endian bit length and reads the digest from the state, leaving the context holding that
 * final state.
 */
#include "vexl/digest/sha1.h"

#include "vexl/digest/byte_order.h"
#include "vexl/digest/digest_block_feed.h"
#include "vexl/digest/digest_cpu.h"
#include "vexl/digest/sha_portable.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set only on x86 builds, so the instruction path is compiled there; whether it runs is still
// decided at run time.
#define VEXL_SHA_EXTENSIONS 1
#endif

using namespace digest_detail;

namespace {

#ifdef VEXL_SHA_EXTENSIONS
// Four rounds per group g (0..19); w[] rotates through the message schedule.
#define SHA1_GROUP(g)                                                        \
  {                                                                          \
    if ((g) > 0 && (g) < 4)                                                  \
      w[(g) % 4] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * (g))), mask); \
    if ((g) == 0) {                                                          \
      e[0] = _mm_add_epi32(e[0], w[0]);                                      \
    } else {                                                                 \
      e[(g) % 2] = _mm_sha1nexte_epu32(e[(g) % 2], w[(g) % 4]);              \
    }                                                                        \
    e[((g) + 1) % 2] = abcd;                                                 \
    if ((g) >= 3 && (g) <= 18) w[((g) + 1) % 4] = _mm_sha1msg2_epu32(w[((g) + 1) % 4], w[(g) % 4]); \
    abcd = _mm_sha1rnds4_epu32(abcd, e[(g) % 2], (g) / 5);                   \
    if ((g) >= 1 && (g) <= 16) w[((g) + 3) % 4] = _mm_sha1msg1_epu32(w[((g) + 3) % 4], w[(g) % 4]); \
    if ((g) >= 2 && (g) <= 17) w[((g) + 2) % 4] = _mm_xor_si128(w[((g) + 2) % 4], w[(g) % 4]); \
  }

// The target attribute lets only this function use the SHA, SSE4.1 and SSSE3 instructions. abcd
// holds A to D in one register and e0 holds E in its top lane.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_extensions(std::uint32_t state[5], const unsigned char* p,
                                                                      std::size_t blocks) {
  // This mask reverses all sixteen bytes of a load, which turns each big-endian message word
  // around and puts word 0 in the top lane, as the SHA-1 instructions expect.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  // Reversing the four words places A in the top lane.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, p += 64) {
    // Both values are kept for the feed-forward add once the block's 80 rounds are done.
    const __m128i abcd_saved = abcd;
    const __m128i e_saved = e0;
    __m128i w[4];
    __m128i e[2] = {e0, e0};
    w[0] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
    // Twenty groups of four rounds make 80 rounds; the rounds' function selector (g)/5 changes
    // every five groups.
    SHA1_GROUP(0) SHA1_GROUP(1) SHA1_GROUP(2) SHA1_GROUP(3) SHA1_GROUP(4)
    SHA1_GROUP(5) SHA1_GROUP(6) SHA1_GROUP(7) SHA1_GROUP(8) SHA1_GROUP(9)
    SHA1_GROUP(10) SHA1_GROUP(11) SHA1_GROUP(12) SHA1_GROUP(13) SHA1_GROUP(14)
    SHA1_GROUP(15) SHA1_GROUP(16) SHA1_GROUP(17) SHA1_GROUP(18) SHA1_GROUP(19)
    e0 = _mm_sha1nexte_epu32(e[0], e_saved);
    abcd = _mm_add_epi32(abcd, abcd_saved);
  }
  // The words are reversed back to A to D order for the store, and E is taken from the top lane.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}
#undef SHA1_GROUP
#endif

void compress(std::uint32_t state[5], const unsigned char* p, std::size_t blocks) {
#ifdef VEXL_SHA_EXTENSIONS
  // The choice is made on every call, so one context can be compressed by either path.
  if (best_sha_path() == sha_path::extensions) {
    compress_extensions(state, p, blocks);
    return;
  }
#endif
  sha1_portable(state, p, blocks);
}

}  // namespace

void sha1_begin(sha1_context& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.state[4] = 0xC3D2E1F0u;
  context.length = 0;
  context.fill = 0;
}

void sha1_add(sha1_context& context, const unsigned char* data, std::size_t length) {
  // Counts bytes; finish turns this into bits.
  context.length += length;
  feed_blocks<64>(context.buffer, context.fill, data, length,
                  [&](const unsigned char* p, std::size_t blocks) { compress(context.state, p, blocks); });
}

void sha1_finish(sha1_context& context, unsigned char out[20]) {
  const std::uint64_t bits = context.length * 8;
  unsigned char tail[128] = {0x80};
  // For fill 0, pad is 56 and one block results; for fill 56, pad is 64, and 56 + 64 + 8 = 128
  // gives two blocks.
  const std::size_t pad = (context.fill < 56 ? 56 : 120) - context.fill;
  store_be64(tail + pad, bits);
  sha1_add(context, tail, pad + 8);
  // The digest is the five state words written big-endian.
  for (int i = 0; i < 5; ++i) store_be32(out + 4 * i, context.state[i]);
}

// One-shot form with a 32-bit length.
void sha1_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) {
  sha1_context context;
  sha1_begin(context);
  sha1_add(context, data, length);
  sha1_finish(context, out);
}
