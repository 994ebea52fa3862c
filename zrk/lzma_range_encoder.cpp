/*
 * Buffers coded bytes for an output stream and implements the bit coders that sit on the range
 * encoder: reverse bit trees, the three-tier length coder with per-position-state price rows, and
 * the literal coder with its matched mode. Each price function walks the same probabilities in the
 * same order as its encoder, summing bit prices instead of coding bits. write_all throws its error
 * so a failure inside a run reaches the call that began it; flush returns it instead.
 */
#include "zrk/lzma_range_encoder.h"

using namespace lzma_model;

// Calling destroy first means a second create frees the old buffer. Writing restarts at index
// zero.
void lzma_output_buffer::create(std::uint32_t buffer_size) {
  destroy();
  buffer = new unsigned char[buffer_size];
  size = buffer_size;
  index = 0;
}

void lzma_output_buffer::destroy() {
  delete[] buffer;
  buffer = nullptr;
  size = 0;
}

// Throws rather than returns because it is called mid-run. After a failure, index is left
// unchanged.
void lzma_output_buffer::write_all() {
  std::uint32_t taken = 0;
  if (stream->write(buffer, index, taken) != 0) throw lzma_error::stream_failed;
  if (taken != index) throw lzma_error::short_write;
  index = 0;
}

// Returns its error instead of throwing. An empty buffer makes no write call.
lzma_error lzma_output_buffer::flush() {
  if (index == 0) return lzma_error::none;
  std::uint32_t taken = 0;
  if (stream->write(buffer, index, taken) != 0) return lzma_error::stream_failed;
  if (taken != index) return lzma_error::short_write;
  index = 0;
  return lzma_error::none;
}

void reverse_tree_encode(lzma_probability* probs, std::uint32_t bits, lzma_range_encoder& rc,
                         std::uint32_t symbol) {
  // Bits are coded low bit first, and m is the tree node: it starts at 1 and appends each coded
  // bit. Example: bits 4, symbol 6 codes 0, 1, 1, 0 at nodes 1, 2, 5 and 11.
  std::uint32_t m = 1;
  for (std::uint32_t i = 0; i < bits; ++i) {
    std::uint32_t b = symbol & 1;
    symbol >>= 1;
    rc.encode_bit(probs[m], b);
    m = (m << 1) | b;
  }
}

std::uint32_t reverse_tree_price(const lzma_probability* probs, std::uint32_t bits,
                                 std::uint32_t symbol) {
  std::uint32_t price = 0, m = 1;
  for (std::uint32_t i = 0; i < bits; ++i) {
    std::uint32_t b = symbol & 1;
    symbol >>= 1;
    price += bit_price(probs[m], b);
    m = (m << 1) | b;
  }
  return price;
}

void lzma_length_encoder::init(std::uint32_t states_in_use) {
  position_states = states_in_use;
  choice = choice2 = probability_half;
  for (std::uint32_t s = 0; s < max_position_states; ++s) {
    low[s].init();
    mid[s].init();
  }
  high.init();
}

void lzma_length_encoder::encode(lzma_range_encoder& rc, std::uint32_t symbol,
                                 std::uint32_t pos_state) {
  // Symbols 0-7 use the low tree of the position state, 8-15 the mid tree, and 16 up the shared
  // high tree. Example: symbol 18 codes choice 1, choice2 1, then 2 in the high tree.
  if (symbol < 8) {
    rc.encode_bit(choice, 0);
    low[pos_state].encode(rc, symbol);
  } else if (symbol < 16) {
    rc.encode_bit(choice, 1);
    rc.encode_bit(choice2, 0);
    mid[pos_state].encode(rc, symbol - 8);
  } else {
    rc.encode_bit(choice, 1);
    rc.encode_bit(choice2, 1);
    high.encode(rc, symbol - 16);
  }
}

std::uint32_t lzma_length_encoder::price(std::uint32_t symbol, std::uint32_t pos_state) const {
  if (symbol < 8) return bit_price_0(choice) + low[pos_state].price(symbol);
  if (symbol < 16)
    return bit_price_1(choice) + bit_price_0(choice2) + mid[pos_state].price(symbol - 8);
  return bit_price_1(choice) + bit_price_1(choice2) + high.price(symbol - 16);
}

void lzma_length_encoder::refresh_prices(std::uint32_t pos_state) {
  // Same sums as price(), with the shared prefixes worked out once.
  std::uint32_t a0 = bit_price_0(choice);
  std::uint32_t a1 = bit_price_1(choice);
  std::uint32_t b0 = a1 + bit_price_0(choice2);
  std::uint32_t b1 = a1 + bit_price_1(choice2);
  std::uint32_t* row = prices[pos_state];
  std::uint32_t i = 0;
  // Each bound also checks table_size, so a table shorter than 8 or 16 entries stops early.
  for (; i < 8 && i < table_size; ++i) row[i] = a0 + low[pos_state].price(i);
  for (; i < 16 && i < table_size; ++i) row[i] = b0 + mid[pos_state].price(i - 8);
  for (; i < table_size; ++i) row[i] = b1 + high.price(i - 16);
  counters[pos_state] = table_size;
}

void lzma_literal_encoder::create(std::uint32_t new_lp, std::uint32_t new_lc) {
  delete[] table;
  table = nullptr;
  lp = new_lp;
  lc = new_lc;
  // There is one 0x300-probability coder per combination of lc context bits and lp position bits.
  // lc 3 and lp 0 give 8 coders, or 6144 probabilities.
  position_mask = (1u << lp) - 1;
  coders = 1u << (lc + lp);
  table = new lzma_probability[std::size_t(literal_coder_size) * coders];
}

void lzma_literal_encoder::init() {
  std::uint32_t n = literal_coder_size * coders;
  for (std::uint32_t i = 0; i < n; ++i) table[i] = probability_half;
}

void lzma_literal_encoder::encode(lzma_range_encoder& rc, lzma_probability* coder, bool matched,
                                  std::uint32_t match_byte, std::uint32_t byte) {
  // context is the tree node. It starts at 1 and gains one bit per coded bit.
  std::uint32_t context = 1;
  int i = 7;
  if (matched) {
    for (; i >= 0; --i) {
      std::uint32_t b = (byte >> i) & 1;
      std::uint32_t match_bit = (match_byte >> i) & 1;
      // While bits agree with the match byte, the set at 0x100 (match bit 0) or 0x200 (match bit
      // 1) is used. The first disagreeing bit is still coded there, and the rest use the plain
      // tree. --i is needed because break skips the loop's own decrement. Example: byte 0x41
      // against 0x40 codes all eight bits in the matched sets.
      rc.encode_bit(coder[((1 + match_bit) << 8) + context], b);
      context = (context << 1) | b;
      if (match_bit != b) {
        --i;
        break;
      }
    }
  }
  for (; i >= 0; --i) {
    std::uint32_t b = (byte >> i) & 1;
    rc.encode_bit(coder[context], b);
    context = (context << 1) | b;
  }
}

std::uint32_t lzma_literal_encoder::price(const lzma_probability* coder, bool matched,
                                          std::uint32_t match_byte, std::uint32_t byte) {
  // Mirrors encode bit for bit, adding each bit_price instead of coding the bit.
  std::uint32_t result = 0;
  std::uint32_t context = 1;
  int i = 7;
  if (matched) {
    for (; i >= 0; --i) {
      std::uint32_t b = (byte >> i) & 1;
      std::uint32_t match_bit = (match_byte >> i) & 1;
      result += bit_price(coder[((1 + match_bit) << 8) + context], b);
      context = (context << 1) | b;
      if (match_bit != b) {
        --i;
        break;
      }
    }
  }
  for (; i >= 0; --i) {
    std::uint32_t b = (byte >> i) & 1;
    result += bit_price(coder[context], b);
    context = (context << 1) | b;
  }
  return result;
}
