/*
 * Computes MD5. md5_begin sets the initial state, md5_add counts the bytes and hands whole 64-byte
 * blocks to the compression function through the shared block feed, and md5_finish pads the tail,
 * appends the bit length and writes the state out little-endian. A context must be begun before
 * bytes are added. md5_digest runs the three in order for one buffer.
 */
#include "vexl/digest/md5.h"

#include <cstring>

#include "vexl/digest/byte_order.h"
#include "vexl/digest/digest_block_feed.h"

using namespace digest_detail;

namespace {

// One additive constant per step, indexed by the step number i in MD5_STEP.
constexpr std::uint32_t sine_table[64] = {
    0xD76AA478u, 0xE8C7B756u, 0x242070DBu, 0xC1BDCEEEu, 0xF57C0FAFu, 0x4787C62Au, 0xA8304613u, 0xFD469501u,
    0x698098D8u, 0x8B44F7AFu, 0xFFFF5BB1u, 0x895CD7BEu, 0x6B901122u, 0xFD987193u, 0xA679438Eu, 0x49B40821u,
    0xF61E2562u, 0xC040B340u, 0x265E5A51u, 0xE9B6C7AAu, 0xD62F105Du, 0x02441453u, 0xD8A1E681u, 0xE7D3FBC8u,
    0x21E1CDE6u, 0xC33707D6u, 0xF4D50D87u, 0x455A14EDu, 0xA9E3E905u, 0xFCEFA3F8u, 0x676F02D9u, 0x8D2A4C8Au,
    0xFFFA3942u, 0x8771F681u, 0x6D9D6122u, 0xFDE5380Cu, 0xA4BEEA44u, 0x4BDECFA9u, 0xF6BB4B60u, 0xBEBFBC70u,
    0x289B7EC6u, 0xEAA127FAu, 0xD4EF3085u, 0x04881D05u, 0xD9D4D039u, 0xE6DB99E5u, 0x1FA27CF8u, 0xC4AC5665u,
    0xF4292244u, 0x432AFF97u, 0xAB9423A7u, 0xFC93A039u, 0x655B59C3u, 0x8F0CCC92u, 0xFFEFF47Du, 0x85845DD1u,
    0x6FA87E4Fu, 0xFE2CE6E0u, 0xA3014314u, 0x4E0811A1u, 0xF7537E82u, 0xBD3AF235u, 0x2AD7D2BBu, 0xEB86D391u,
};

// The caller rotates the roles of a, b, c and d from step to step, so no values are moved between
// variables.
#define MD5_STEP(f, a, b, c, d, k, s, i) \
  a += f(b, c, d) + x[k] + sine_table[i]; \
  a = rotl32(a, s) + b;

// Takes y where a bit of x is set and z elsewhere, with one operation fewer than the and-or form.
inline std::uint32_t f_f(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
// Takes x where a bit of z is set and y elsewhere.
inline std::uint32_t f_g(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (z & (x ^ y)); }
inline std::uint32_t f_h(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t f_i(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

// The state is kept in locals across all blocks and written back once. Each block's rounds start
// from a copy a0..d0, which is added back after step 63.
void compress(std::uint32_t state[4], const unsigned char* p, std::size_t blocks) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks > 0; --blocks, p += 64) {
    std::uint32_t x[16];
    // Message words are read little-endian, as MD5 defines.
    for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
    MD5_STEP(f_f, a, b, c, d, 0, 7, 0)     MD5_STEP(f_f, d, a, b, c, 1, 12, 1)
    MD5_STEP(f_f, c, d, a, b, 2, 17, 2)    MD5_STEP(f_f, b, c, d, a, 3, 22, 3)
    MD5_STEP(f_f, a, b, c, d, 4, 7, 4)     MD5_STEP(f_f, d, a, b, c, 5, 12, 5)
    MD5_STEP(f_f, c, d, a, b, 6, 17, 6)    MD5_STEP(f_f, b, c, d, a, 7, 22, 7)
    MD5_STEP(f_f, a, b, c, d, 8, 7, 8)     MD5_STEP(f_f, d, a, b, c, 9, 12, 9)
    MD5_STEP(f_f, c, d, a, b, 10, 17, 10)  MD5_STEP(f_f, b, c, d, a, 11, 22, 11)
    MD5_STEP(f_f, a, b, c, d, 12, 7, 12)   MD5_STEP(f_f, d, a, b, c, 13, 12, 13)
    MD5_STEP(f_f, c, d, a, b, 14, 17, 14)  MD5_STEP(f_f, b, c, d, a, 15, 22, 15)
    MD5_STEP(f_g, a, b, c, d, 1, 5, 16)    MD5_STEP(f_g, d, a, b, c, 6, 9, 17)
    MD5_STEP(f_g, c, d, a, b, 11, 14, 18)  MD5_STEP(f_g, b, c, d, a, 0, 20, 19)
    MD5_STEP(f_g, a, b, c, d, 5, 5, 20)    MD5_STEP(f_g, d, a, b, c, 10, 9, 21)
    MD5_STEP(f_g, c, d, a, b, 15, 14, 22)  MD5_STEP(f_g, b, c, d, a, 4, 20, 23)
    MD5_STEP(f_g, a, b, c, d, 9, 5, 24)    MD5_STEP(f_g, d, a, b, c, 14, 9, 25)
    MD5_STEP(f_g, c, d, a, b, 3, 14, 26)   MD5_STEP(f_g, b, c, d, a, 8, 20, 27)
    MD5_STEP(f_g, a, b, c, d, 13, 5, 28)   MD5_STEP(f_g, d, a, b, c, 2, 9, 29)
    MD5_STEP(f_g, c, d, a, b, 7, 14, 30)   MD5_STEP(f_g, b, c, d, a, 12, 20, 31)
    MD5_STEP(f_h, a, b, c, d, 5, 4, 32)    MD5_STEP(f_h, d, a, b, c, 8, 11, 33)
    MD5_STEP(f_h, c, d, a, b, 11, 16, 34)  MD5_STEP(f_h, b, c, d, a, 14, 23, 35)
    MD5_STEP(f_h, a, b, c, d, 1, 4, 36)    MD5_STEP(f_h, d, a, b, c, 4, 11, 37)
    MD5_STEP(f_h, c, d, a, b, 7, 16, 38)   MD5_STEP(f_h, b, c, d, a, 10, 23, 39)
    MD5_STEP(f_h, a, b, c, d, 13, 4, 40)   MD5_STEP(f_h, d, a, b, c, 0, 11, 41)
    MD5_STEP(f_h, c, d, a, b, 3, 16, 42)   MD5_STEP(f_h, b, c, d, a, 6, 23, 43)
    MD5_STEP(f_h, a, b, c, d, 9, 4, 44)    MD5_STEP(f_h, d, a, b, c, 12, 11, 45)
    MD5_STEP(f_h, c, d, a, b, 15, 16, 46)  MD5_STEP(f_h, b, c, d, a, 2, 23, 47)
    MD5_STEP(f_i, a, b, c, d, 0, 6, 48)    MD5_STEP(f_i, d, a, b, c, 7, 10, 49)
    MD5_STEP(f_i, c, d, a, b, 14, 15, 50)  MD5_STEP(f_i, b, c, d, a, 5, 21, 51)
    MD5_STEP(f_i, a, b, c, d, 12, 6, 52)   MD5_STEP(f_i, d, a, b, c, 3, 10, 53)
    MD5_STEP(f_i, c, d, a, b, 10, 15, 54)  MD5_STEP(f_i, b, c, d, a, 1, 21, 55)
    MD5_STEP(f_i, a, b, c, d, 8, 6, 56)    MD5_STEP(f_i, d, a, b, c, 15, 10, 57)
    MD5_STEP(f_i, c, d, a, b, 6, 15, 58)   MD5_STEP(f_i, b, c, d, a, 13, 21, 59)
    MD5_STEP(f_i, a, b, c, d, 4, 6, 60)    MD5_STEP(f_i, d, a, b, c, 11, 10, 61)
    MD5_STEP(f_i, c, d, a, b, 2, 15, 62)   MD5_STEP(f_i, b, c, d, a, 9, 21, 63)
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP

}  // namespace

void md5_begin(md5_context& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  // length counts bytes, and fill is the number of bytes waiting in the buffer.
  context.length = 0;
  context.fill = 0;
}

// The byte count is raised before feeding, so it covers bytes still waiting in the buffer.
void md5_add(md5_context& context, const unsigned char* data, std::size_t length) {
  context.length += length;
  feed_blocks<64>(context.buffer, context.fill, data, length,
                  [&](const unsigned char* p, std::size_t blocks) { compress(context.state, p, blocks); });
}

void md5_finish(md5_context& context, unsigned char out[16]) {
  // The bit count is taken before padding is added, because md5_add below also raises length.
  const std::uint64_t bits = context.length * 8;
  unsigned char tail[128] = {0x80};
  // Padding takes the fill to 56 modulo 64 so that the 8-byte length ends a block. With fill 10,
  // pad is 46 and 54 bytes complete one block. With fill 60, pad is 60 and 68 bytes finish this
  // block and one more.
  const std::size_t pad = (context.fill < 56 ? 56 : 120) - context.fill;
  store_le64(tail + pad, bits);
  md5_add(context, tail, pad + 8);
  for (int i = 0; i < 4; ++i) store_le32(out + 4 * i, context.state[i]);
  // Clears the state and buffered bytes, so the context must be begun again before reuse.
  std::memset(&context, 0, sizeof context);
}

void md5_digest(const unsigned char* data, std::uint32_t length, std::uint64_t out[2]) {
  md5_context context;
  md5_begin(context);
  md5_add(context, data, length);
  unsigned char d[16];
  md5_finish(context, d);
  out[0] = load_be64(d);
  out[1] = load_be64(d + 8);
}
