// Output side of the LZMA encoder: the byte buffer in front of the output
// stream, the range encoder, and the sub-coders built from bit decisions
// together with their prices (in 1/64 bit, from bit_price_table).
#pragma once

#include <cstdint>

#include "zrk/lzma_error.h"
#include "zrk/lzma_model.h"
#include "zrk/sequential_stream.h"

using lzma_probability = std::uint32_t;

// A byte buffer in front of the output stream. write_byte needs a buffer sized by create and a
// stream bound by init. Errors surface as exceptions from write_byte, but as a return value from
// flush.
class lzma_output_buffer {
 public:
  lzma_output_buffer() = default;
  ~lzma_output_buffer() { destroy(); }
  lzma_output_buffer(const lzma_output_buffer&) = delete;
  lzma_output_buffer& operator=(const lzma_output_buffer&) = delete;

  void create(std::uint32_t buffer_size);
  void destroy();
  // Resetting index drops any bytes still buffered without writing them.
  void init(ISequentialOutStream& out) {
    stream = &out;
    index = 0;
  }
  // Once index reaches size, write_all sends the whole block, so write_byte, and every encode call
  // that reaches it, can throw.
  void write_byte(unsigned char b) {
    buffer[index++] = b;
    if (index == size) write_all();
  }
  // Writes what is pending; none, stream_failed or short_write.
  lzma_error flush();

 private:
  void write_all();  // throws stream_failed or short_write

  unsigned char* buffer = nullptr;
  std::uint32_t index = 0;
  std::uint32_t size = 0;
  ISequentialOutStream* stream = nullptr;
};

// Keeps the current interval as low and range. Output bytes are delayed: cache holds the last byte
// that is not yet final, and pending counts the 0xFF bytes after it that a later carry would turn
// into 0x00.
class lzma_range_encoder {
 public:
  explicit lzma_range_encoder(lzma_output_buffer& output) : output(output) {}

  // Only the coder state is reset; the output buffer needs its own init.
  void init() {
    low = 0;
    range = 0xFFFFFFFF;
    pending = 0;
    cache = 0;
  }

  // p is the probability of a 0 bit. A 0 keeps the lower bound-sized part of the interval, and a 1
  // moves low past it. p then moves toward the chosen bit by the gap shifted right by move_bits.
  // The loop renormalises a byte at a time until range is back at range_top or above.
  void encode_bit(lzma_probability& p, std::uint32_t b) {
    std::uint32_t bound = (range >> lzma_model::probability_bits) * p;
    if (b == 0) {
      range = bound;
      p += (lzma_model::probability_one - p) >> lzma_model::move_bits;
    } else {
      low += bound;
      range -= bound;
      p -= p >> lzma_model::move_bits;
    }
    while (range < lzma_model::range_top) {
      range <<= 8;
      shift_out();
    }
  }

  // Bits of equal probability, most significant first.
  void encode_direct_bits(std::uint32_t value, std::uint32_t count) {
    while (count != 0) {
      --count;
      range >>= 1;
      // 0u minus the bit gives all ones for 1 and zero for 0, so only a 1 adds the halved range.
      // For example, value 5 with count 3 emits the bits 1, 0, 1.
      low += range & (0u - ((value >> count) & 1));
      while (range < lzma_model::range_top) {
        range <<= 8;
        shift_out();
      }
    }
  }

  // The top byte of low's 32 bits is final unless it is 0xFF with no carry yet. In that case it
  // joins pending. Otherwise cache plus carry is written, then each pending byte as 0xFF plus
  // carry, which wraps to 0x00. For example, cache 0x12, two pending and carry 1 write 0x13, 0x00,
  // 0x00.
  void shift_out() {
    if (std::uint32_t(low) < 0xFF000000u || (low >> 32) != 0) {
      std::uint32_t carry = std::uint32_t(low >> 32);
      output.write_byte(static_cast<unsigned char>(cache + carry));
      for (; pending != 0; --pending) output.write_byte(static_cast<unsigned char>(0xFF + carry));
      cache = static_cast<unsigned char>(low >> 24);
    } else {
      ++pending;
    }
    // The carry bit and the top byte leave low; the low 24 bits move up.
    low = (low & 0x00FFFFFF) << 8;
  }

  // Five shift-outs, then the buffer goes to the stream.
  lzma_error flush() {
    // The fifth call writes the last of low's four bytes, because low is then 0 and below
    // 0xFF000000; this also releases any pending 0xFF run.
    for (int i = 0; i < 5; ++i) shift_out();
    return output.flush();
  }

 private:
  lzma_output_buffer& output;
  // 64 bits wide, so a carry from low += bound lands in bit 32 instead of being lost.
  std::uint64_t low = 0;
  std::uint32_t range = 0xFFFFFFFF;
  std::uint32_t pending = 0;
  unsigned char cache = 0;
};

// Bit tree of `bits` levels, most significant bit first.
template <std::uint32_t bits>
struct lzma_bit_tree_encoder {
  // The tree is stored as an implicit heap: node 1 is the root, node m has children 2m and 2m + 1,
  // and index 0 is unused.
  lzma_probability probs[1u << bits];

  void init() {
    for (auto& p : probs) p = lzma_model::probability_half;
  }
  // For example, with bits 3 and symbol 5 (binary 101), the bits 1, 0, 1 are coded at nodes 1, 3
  // and 6.
  void encode(lzma_range_encoder& rc, std::uint32_t symbol) {
    std::uint32_t m = 1;
    for (std::uint32_t i = bits; i != 0;) {
      --i;
      std::uint32_t b = (symbol >> i) & 1;
      rc.encode_bit(probs[m], b);
      m = (m << 1) | b;
    }
  }
  // The leaf index is made by setting bit `bits`, then the walk climbs to the root, pricing each
  // bit at its parent. For bits 3 and symbol 5, it goes 13 to 6 (bit 1), 6 to 3 (bit 0), 3 to 1
  // (bit 1), the same nodes encode uses.
  std::uint32_t price(std::uint32_t symbol) const {
    std::uint32_t result = 0;
    symbol |= 1u << bits;
    while (symbol != 1) {
      result += bit_price(probs[symbol >> 1], symbol & 1);
      symbol >>= 1;
    }
    return result;
  }
};

// Reverse bit trees: least significant bit first, over a caller's array.
void reverse_tree_encode(lzma_probability* probs, std::uint32_t bits, lzma_range_encoder& rc,
                         std::uint32_t symbol);
std::uint32_t reverse_tree_price(const lzma_probability* probs, std::uint32_t bits,
                                 std::uint32_t symbol);

// Holds two choice probabilities, a pair of 3-level trees for each position state, one shared
// 8-level tree, and a cached price table for each position state with its countdown.
class lzma_length_encoder {
 public:
  void init(std::uint32_t position_states);
  void encode(lzma_range_encoder& rc, std::uint32_t symbol, std::uint32_t pos_state);
  // Price from the bits' probabilities, not from the table.
  std::uint32_t price(std::uint32_t symbol, std::uint32_t pos_state) const;

  void set_table_size(std::uint32_t n) { table_size = n; }
  void refresh_prices(std::uint32_t pos_state);
  // Encodes and counts down the state's table; refreshes it at zero.
  void encode_and_update(lzma_range_encoder& rc, std::uint32_t symbol, std::uint32_t pos_state) {
    encode(rc, symbol, pos_state);
    // The refresh comes after the encode, so it sees the updated probabilities.
    if (--counters[pos_state] == 0) refresh_prices(pos_state);
  }
  // This is the cached value, which may lag behind the probabilities since the last refresh.
  // Nothing checks symbol or pos_state against the array bounds.
  std::uint32_t table_price(std::uint32_t symbol, std::uint32_t pos_state) const {
    return prices[pos_state][symbol];
  }

 private:
  lzma_probability choice;
  lzma_probability choice2;
  lzma_bit_tree_encoder<3> low[lzma_model::max_position_states];
  lzma_bit_tree_encoder<3> mid[lzma_model::max_position_states];
  lzma_bit_tree_encoder<8> high;
  std::uint32_t position_states = 0;
  std::uint32_t prices[lzma_model::max_position_states][lzma_model::length_symbols];
  std::uint32_t table_size = 0;
  std::uint32_t counters[lzma_model::max_position_states];
};

// A table of coders, each literal_coder_size probabilities long.
class lzma_literal_encoder {
 public:
  lzma_literal_encoder() = default;
  ~lzma_literal_encoder() { delete[] table; }
  lzma_literal_encoder(const lzma_literal_encoder&) = delete;
  lzma_literal_encoder& operator=(const lzma_literal_encoder&) = delete;

  void create(std::uint32_t lp, std::uint32_t lc);
  void init();
  lzma_probability* coder(std::uint32_t position, std::uint32_t previous_byte) {
    return coder_at(coder_index(position, previous_byte));
  }
  std::uint32_t coder_index(std::uint32_t position, std::uint32_t previous_byte) const {
    // For example, with position_mask 3 and lc 3, position 6 and previous byte 0xA5 give (2 << 3)
    // + 5 = 21. With lc 0, the byte is shifted by 8 and adds nothing.
    return ((position & position_mask) << lc) + (previous_byte >> (8 - lc));
  }
  // There is no range check; index must be below coder_count.
  lzma_probability* coder_at(std::uint32_t index) {
    return table + lzma_model::literal_coder_size * index;
  }
  std::uint32_t coder_count() const { return coders; }
  static void encode(lzma_range_encoder& rc, lzma_probability* coder, bool matched,
                     std::uint32_t match_byte, std::uint32_t byte);
  static std::uint32_t price(const lzma_probability* coder, bool matched, std::uint32_t match_byte,
                             std::uint32_t byte);

 private:
  lzma_probability* table = nullptr;
  std::uint32_t lc = 0;
  std::uint32_t lp = 0;
  std::uint32_t position_mask = 0;
  std::uint32_t coders = 0;
};
