/*
 * Computes the Tiger digest. Each 64-byte block is read as eight little-endian words and mixed
 * into a three-word state through table lookups. tiger_begin must run first. tiger_add buffers
 * partial blocks and hands whole ones to compress, and tiger_finish pads the message and writes
 * the state as 24 little-endian bytes.
 */
#include "vexl/digest/tiger.h"

#include "vexl/digest/byte_order.h"
#include "vexl/digest/digest_block_feed.h"

using namespace digest_detail;

namespace {

// This is byte n of v, counting from the least significant, for n in 0..7.
inline unsigned byte_at(std::uint64_t v, int n) { return static_cast<unsigned>(v >> (8 * n)) & 0xFF; }

inline void round_step(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t x, std::uint64_t mul) {
  const auto& t1 = tiger_sboxes[0];
  const auto& t2 = tiger_sboxes[1];
  const auto& t3 = tiger_sboxes[2];
  const auto& t4 = tiger_sboxes[3];
  c ^= x;
  // The even bytes of c pick the values taken from a, and the odd bytes pick those added to b,
  // with the tables in reverse order.
  a -= t1[byte_at(c, 0)] ^ t2[byte_at(c, 2)] ^ t3[byte_at(c, 4)] ^ t4[byte_at(c, 6)];
  b += t4[byte_at(c, 1)] ^ t3[byte_at(c, 3)] ^ t2[byte_at(c, 5)] ^ t1[byte_at(c, 7)];
  b *= mul;
}

inline void pass(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, const std::uint64_t x[8], std::uint64_t mul) {
  round_step(a, b, c, x[0], mul);
  // The roles of the three words rotate every step and repeat every three steps.
  round_step(b, c, a, x[1], mul);
  round_step(c, a, b, x[2], mul);
  round_step(a, b, c, x[3], mul);
  round_step(b, c, a, x[4], mul);
  round_step(c, a, b, x[5], mul);
  round_step(a, b, c, x[6], mul);
  round_step(b, c, a, x[7], mul);
}

inline void key_schedule(std::uint64_t x[8]) {
  x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ull;
  x[1] ^= x[0];
  x[2] += x[1];
  x[3] -= x[2] ^ (~x[1] << 19);
  x[4] ^= x[3];
  x[5] += x[4];
  x[6] -= x[5] ^ (~x[4] >> 23);
  x[7] ^= x[6];
  x[0] += x[7];
  x[1] -= x[0] ^ (~x[7] << 19);
  x[2] ^= x[1];
  x[3] += x[2];
  x[4] -= x[3] ^ (~x[2] >> 23);
  x[5] ^= x[4];
  x[6] += x[5];
  x[7] -= x[6] ^ 0x0123456789ABCDEFull;
}

void compress(std::uint64_t state[3], const unsigned char* p, std::size_t blocks) {
  for (; blocks > 0; --blocks, p += 64) {
    std::uint64_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = load_le64(p + 8 * i);
    std::uint64_t a = state[0], b = state[1], c = state[2];
    // There are three passes with multipliers 5, 7 and 9, the message words are rescheduled
    // between passes, and each pass starts from a different word.
    pass(a, b, c, x, 5);
    key_schedule(x);
    pass(c, a, b, x, 7);
    key_schedule(x);
    pass(b, c, a, x, 9);
    // Feed-forward combines the result with the state from before the block by xor, subtraction
    // and addition.
    state[0] ^= a;
    state[1] = b - state[1];
    state[2] += c;
  }
}

}  // namespace

void tiger_begin(tiger_context& context) {
  context.state[0] = 0x0123456789ABCDEFull;
  context.state[1] = 0xFEDCBA9876543210ull;
  context.state[2] = 0xF096A5B4C3B2E187ull;
  context.length = 0;
  context.fill = 0;
}

void tiger_add(tiger_context& context, const unsigned char* data, std::size_t length) {
  context.length += length;
  feed_blocks<64>(context.buffer, context.fill, data, length,
                  [&](const unsigned char* p, std::size_t blocks) { compress(context.state, p, blocks); });
}

void tiger_finish(tiger_context& context, unsigned char out[24]) {
  // The bit length is taken before padding, because the padding add below also increases length.
  const std::uint64_t bits = context.length * 8;
  // 0x01 marks the end of the message, and the rest of tail is zero.
  unsigned char tail[128] = {0x01};
  // The padding ends 8 bytes short of a block end. With fill 0, pad is 56 and one block is added.
  // With fill 56, pad is 64, so 72 bytes fill two blocks. With fill 55, the length lands right
  // after the 0x01.
  const std::size_t pad = (context.fill < 56 ? 56 : 120) - context.fill;
  store_le64(tail + pad, bits);
  tiger_add(context, tail, pad + 8);
  for (int i = 0; i < 3; ++i) store_le64(out + 8 * i, context.state[i]);
}

void tiger_digest(unsigned char* out, const unsigned char* data, std::uint32_t length) {
  tiger_context context;
  tiger_begin(context);
  tiger_add(context, data, length);
  tiger_finish(context, out);
}
