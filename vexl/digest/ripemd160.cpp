/*
 * Computes RIPEMD-160. feed_blocks gathers bytes into 64-byte blocks, and each block is read as
 * sixteen little-endian words and run through two parallel lines of five rounds each. The two
 * lines are then folded back into the five-word state. ripemd160_begin must run first and
 * ripemd160_add may follow any number of times. ripemd160_finish pads, writes the digest and
 * zeroes the context, so the context must be begun again before reuse.
 */
#include "vexl/digest/ripemd160.h"

#include <cstring>

#include "vexl/digest/byte_order.h"
#include "vexl/digest/digest_block_feed.h"

using namespace digest_detail;

namespace {

// Index of the message word read by each of the 80 left-line steps, sixteen steps per round;
// word_right plays the same part for the right line.
constexpr unsigned char word_left[80] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  //
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,  //
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,  //
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,  //
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13};
constexpr unsigned char word_right[80] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,  //
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,  //
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,  //
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,  //
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11};
// Left-rotation amount for each left-line step; shift_right gives the same for each right-line
// step.
constexpr unsigned char shift_left[80] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,  //
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,  //
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,  //
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,  //
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6};
constexpr unsigned char shift_right[80] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,  //
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,  //
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,  //
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,  //
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11};
// One additive constant per round, indexed by round number, for each line.
constexpr std::uint32_t constant_left[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xA953FD4Eu};
constexpr std::uint32_t constant_right[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u, 0x00000000u};

// The five boolean functions. The left line uses them in order 0 to 4, while the right line uses
// them in reverse through f<4 - round>.
template <int round>
inline std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  if constexpr (round == 0) return x ^ y ^ z;
  if constexpr (round == 1) return (x & y) | (~x & z);
  if constexpr (round == 2) return (x | ~y) ^ z;
  if constexpr (round == 3) return (x & z) | (y & ~z);
  return x ^ (y | ~z);
}

// The five working words of one line, a through e.
struct line_state {
  std::uint32_t a, b, c, d, e;
};

// Sixteen steps of both lines; the round fixes each line's function.
template <int round>
inline void sixteen_steps(line_state& l, line_state& r, const std::uint32_t x[16]) {
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) {
    const int j = 16 * round + k;
    // One step is t = rotl(a + f(b,c,d) + word + constant, shift) + e. The words then move down
    // one place, with c rotated left by 10 on its way to d.
    std::uint32_t t = rotl32(l.a + f<round>(l.b, l.c, l.d) + x[word_left[j]] + constant_left[round], shift_left[j]) + l.e;
    l.a = l.e;
    l.e = l.d;
    l.d = rotl32(l.c, 10);
    l.c = l.b;
    l.b = t;
    t = rotl32(r.a + f<4 - round>(r.b, r.c, r.d) + x[word_right[j]] + constant_right[round], shift_right[j]) + r.e;
    r.a = r.e;
    r.e = r.d;
    r.d = rotl32(r.c, 10);
    r.c = r.b;
    r.b = t;
  }
}

// Both lines start from the same copy of the state. After all 80 steps, each new state word is the
// next old word plus one word from each line.
void compress(std::uint32_t state[5], const unsigned char* p, std::size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
    line_state l{state[0], state[1], state[2], state[3], state[4]};
    line_state r = l;
    sixteen_steps<0>(l, r, x);
    sixteen_steps<1>(l, r, x);
    sixteen_steps<2>(l, r, x);
    sixteen_steps<3>(l, r, x);
    sixteen_steps<4>(l, r, x);
    // t holds the new state[0] until the end, because state[1], which it needs, is overwritten on
    // the next line.
    const std::uint32_t t = state[1] + l.c + r.d;
    state[1] = state[2] + l.d + r.e;
    state[2] = state[3] + l.e + r.a;
    state[3] = state[4] + l.a + r.b;
    state[4] = state[0] + l.b + r.c;
    state[0] = t;
  }
}

}  // namespace

void ripemd160_begin(ripemd160_context& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.state[4] = 0xC3D2E1F0u;
  context.length = 0;
  context.fill = 0;
}

void ripemd160_add(ripemd160_context& context, const unsigned char* data, std::size_t length) {
  // Counts bytes, not bits; finish multiplies by 8.
  context.length += length;
  feed_blocks<64>(context.buffer, context.fill, data, length,
                  [&](const unsigned char* p, std::size_t blocks) { compress(context.state, p, blocks); });
}

void ripemd160_finish(ripemd160_context& context, unsigned char out[20]) {
  // The bit count is taken before padding, since the ripemd160_add call below also adds the
  // padding to length.
  const std::uint64_t bits = context.length * 8;
  unsigned char tail[128] = {0x80};
  // The padding brings the total to a multiple of 64. For fill 10, pad is 46, and 10 + 46 + 8 = 64
  // gives one block; for fill 60, pad is 60, and 60 + 60 + 8 = 128 gives two blocks. tail[0] is
  // the 0x80 marker and the rest is zero.
  const std::size_t pad = (context.fill < 56 ? 56 : 120) - context.fill;
  store_le64(tail + pad, bits);
  ripemd160_add(context, tail, pad + 8);
  for (int i = 0; i < 5; ++i) store_le32(out + 4 * i, context.state[i]);
  // Zeroes the state, counters and buffered input so nothing of the message stays in the context.
  std::memset(&context, 0, sizeof context);
}

// One-shot form; the 32-bit length limits a single call to under 4 GiB.
void ripemd160_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) {
  ripemd160_context context;
  ripemd160_begin(context);
  ripemd160_add(context, data, length);
  ripemd160_finish(context, out);
}
