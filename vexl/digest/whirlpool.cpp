/*
 * Computes the Whirlpool hash: each 64-byte block is read as eight big-endian words and folded
 * into an eight-word chaining state, where the block is encrypted under the state as key and then
 * XORed with both. make_tables builds at compile time the S-box, eight rotated column tables that
 * merge substitution, shift and mixing into lookups, and the round constants. whirlpool_add counts
 * bytes and hands whole blocks to compress through feed_blocks, which holds back any remainder.
 * whirlpool_finish pads, appends the bit count and writes the state big-endian. The order is
 * begin, any number of adds, then one finish.
 */
#include "vexl/digest/whirlpool.h"

#include "vexl/digest/byte_order.h"
#include "vexl/digest/digest_block_feed.h"

using namespace digest_detail;

namespace {

// The published S-box, built from its three 4-bit mini-boxes, and the
// circulant matrix rows cir(1, 1, 4, 1, 8, 5, 2, 9) over GF(2^8) modulo
// x^8 + x^4 + x^3 + x^2 + 1, made by the compiler.
struct whirlpool_tables {
  unsigned char sbox[256];
  std::uint64_t column[8][256];
  std::uint64_t round_constant[11];
};

// Shift-and-add multiplication: each set bit of b adds the current a, and a is doubled and reduced
// whenever it reaches bit 8. For a = 0x80 and b = 2, a becomes 0x100, reduces to 0x1D, and that is
// the result.
constexpr unsigned gf_times(unsigned a, unsigned b) {
  unsigned r = 0;
  for (int i = 0; i < 8; ++i) {
    if (b & 1) r ^= a;
    b >>= 1;
    a <<= 1;
    if (a & 0x100) a ^= 0x11D;
  }
  return r & 0xFF;
}

constexpr whirlpool_tables make_tables() {
  whirlpool_tables t{};
  const unsigned char e[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3, 0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
  const unsigned char r[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF, 0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
  unsigned char e_inverse[16] = {};
  // e_inverse undoes e, which works only because e holds each of 0 to 15 exactly once.
  for (unsigned i = 0; i < 16; ++i) e_inverse[e[i]] = static_cast<unsigned char>(i);
  for (unsigned x = 0; x < 256; ++x) {
    const unsigned u = e[x >> 4];
    const unsigned l = e_inverse[x & 0xF];
    const unsigned m = r[u ^ l];
    t.sbox[x] = static_cast<unsigned char>((e[u ^ m] << 4) | e_inverse[l ^ m]);
  }
  const unsigned row[8] = {1, 1, 4, 1, 8, 5, 2, 9};
  for (unsigned x = 0; x < 256; ++x) {
    std::uint64_t v = 0;
    for (int j = 0; j < 8; ++j) v = (v << 8) | gf_times(t.sbox[x], row[j]);
    // Table k is table 0 rotated right by 8k bits, so one lookup already puts the mixed byte in
    // the lane that row position k needs.
    for (int k = 0; k < 8; ++k) t.column[k][x] = k == 0 ? v : (v >> (8 * k)) | (v << (64 - 8 * k));
  }
  t.round_constant[0] = 0;
  for (int round = 1; round <= 10; ++round) {
    std::uint64_t v = 0;
    // Round r takes S-box entries 8(r-1) to 8r-1 as one big-endian word: round 1 uses sbox[0..7]
    // and round 10 uses sbox[72..79].
    for (int j = 0; j < 8; ++j) v = (v << 8) | t.sbox[8 * (round - 1) + j];
    t.round_constant[round] = v;
  }
  return t;
}

constexpr whirlpool_tables tables = make_tables();

// One output row: row i takes byte k (from the top) of row i - k.
#define WHIRLPOOL_ROW(in, i)                                                              \
  (tables.column[0][(in[(i) & 7] >> 56) & 0xFF] ^ tables.column[1][(in[((i) + 7) & 7] >> 48) & 0xFF] ^ \
   tables.column[2][(in[((i) + 6) & 7] >> 40) & 0xFF] ^ tables.column[3][(in[((i) + 5) & 7] >> 32) & 0xFF] ^ \
   tables.column[4][(in[((i) + 4) & 7] >> 24) & 0xFF] ^ tables.column[5][(in[((i) + 3) & 7] >> 16) & 0xFF] ^ \
   tables.column[6][(in[((i) + 2) & 7] >> 8) & 0xFF] ^ tables.column[7][in[((i) + 1) & 7] & 0xFF])

inline void apply_round(const std::uint64_t in[8], std::uint64_t out[8]) {
  out[0] = WHIRLPOOL_ROW(in, 0);
  out[1] = WHIRLPOOL_ROW(in, 1);
  out[2] = WHIRLPOOL_ROW(in, 2);
  out[3] = WHIRLPOOL_ROW(in, 3);
  out[4] = WHIRLPOOL_ROW(in, 4);
  out[5] = WHIRLPOOL_ROW(in, 5);
  out[6] = WHIRLPOOL_ROW(in, 6);
  out[7] = WHIRLPOOL_ROW(in, 7);
}

#undef WHIRLPOOL_ROW

// The key runs the same round function as the data, with the round constant in place of a round
// key, and each new key is mixed into the state. After ten rounds the state is XORed into the hash
// together with the original block.
void compress(std::uint64_t hash[8], const unsigned char* p, std::size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    std::uint64_t block[8], key[8], state[8], next[8];
    for (int i = 0; i < 8; ++i) {
      block[i] = load_be64(p + 8 * i);
      key[i] = hash[i];
      state[i] = block[i] ^ key[i];
    }
    for (int round = 1; round <= 10; ++round) {
      apply_round(key, next);
      // Only the first row receives the constant.
      next[0] ^= tables.round_constant[round];
      for (int i = 0; i < 8; ++i) key[i] = next[i];
      apply_round(state, next);
      for (int i = 0; i < 8; ++i) state[i] = next[i] ^ key[i];
    }
    for (int i = 0; i < 8; ++i) hash[i] ^= state[i] ^ block[i];
  }
}

}  // namespace

void whirlpool_begin(whirlpool_context& context) {
  for (auto& word : context.state) word = 0;
  context.length = 0;
  context.fill = 0;
}

void whirlpool_add(whirlpool_context& context, const unsigned char* data, std::size_t length) {
  context.length += length;
  feed_blocks<64>(context.buffer, context.fill, data, length,
                  [&](const unsigned char* p, std::size_t blocks) { compress(context.state, p, blocks); });
}

void whirlpool_finish(whirlpool_context& context, unsigned char out[64]) {
  // The bit count fills the last 32 bytes, big-endian; only its low 67 bits
  // can be non-zero.
  unsigned char tail[128] = {0x80};
  // The tail begins with 0x80, and pad bytes are chosen so that the 32-byte length field ends a
  // block. With fill 10, pad is 22 and 10 + 22 + 32 = 64. With fill 40, pad is 56 and 40 + 56 + 32
  // = 128, which is two blocks.
  const std::size_t pad = (context.fill < 32 ? 32 : 96) - context.fill;
  // length >> 61 keeps the high bits that the shift by 3 below loses, so byte counts of 2^61 and
  // more still give the full bit count.
  store_be64(tail + pad + 16, context.length >> 61);
  store_be64(tail + pad + 24, context.length << 3);
  // Feeding the tail through whirlpool_add also raises length by pad + 32, but only after the
  // count has been stored.
  whirlpool_add(context, tail, pad + 32);
  for (int i = 0; i < 8; ++i) store_be64(out + 8 * i, context.state[i]);
}

void whirlpool_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) {
  whirlpool_context context;
  whirlpool_begin(context);
  whirlpool_add(context, data, length);
  whirlpool_finish(context, out);
}
