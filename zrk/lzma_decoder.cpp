/*
 * Decodes a range-coded LZMA stream into an output window that also serves as the match history.
 * read_properties must run first, because it parses the header byte and dictionary size and then
 * sizes the window and the literal table. code then binds the input buffer and the window to the
 * streams and runs decode. decode resets every probability, pulls bytes through lzma_input_buffer
 * and writes each decoded byte into the window. When the slide point is reached, the window writes
 * its pending bytes and moves the history back to the buffer start; code writes the remaining tail
 * at the end and turns thrown lzma_error values into return values.
 */
#include "zrk/lzma_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zrk/large_buffer.h"

using namespace lzma_model;

namespace NStream {
namespace NWindow {

COut::~COut() { release_large(buffer); }

// The buffer holds before + after + reserve bytes: keep_before bytes of history, a reserve region
// that fills between slides, and keep_after spare bytes for an item that runs past pos_limit. With
// a 0x10000 dictionary and the decoder's 0x200000 minimum reserve, a slide happens whenever pos
// reaches 0x210000.
void COut::create(std::uint32_t before, std::uint32_t after, std::uint32_t reserve_size) {
  keep_before = before;
  keep_after = after;
  reserve = reserve_size;
  kept_size = before;
  slide_distance = reserve_size;
  pos_limit = before + reserve_size;
  pos = stream_pos = 0;
  // Any earlier buffer is released before the new allocation, so calling create again resizes the
  // window.
  release_large(buffer);
  buffer = nullptr;
  buffer = static_cast<unsigned char*>(allocate_large(std::size_t(before) + after + reserve_size));
}

void COut::init(ISequentialOutStream& out) {
  stream = &out;
  pos = stream_pos = 0;
  // Only positions are reset; the buffer and its old contents stay. decode rejects distances that
  // reach behind pos, so bytes left over from an earlier stream are never read.
  pos_limit = keep_before + reserve;
}

void COut::flush_and_slide() {
  std::uint32_t pending = pos - stream_pos;
  if (pending != 0) {
    std::uint32_t taken = 0;
    if (stream->write(buffer + stream_pos, pending, taken) != 0) throw lzma_error::stream_failed;
    if (taken != pending) throw lzma_error::short_write;
  }
  // Everything up to pos is written before the move, so stream_pos equals pos afterwards and both
  // drop by the same slide_distance.
  stream_pos = pos;
  // Moves the bytes from slide_distance onward, which include at least the last keep_before bytes
  // before pos plus the spare area, so matches can still reach a full dictionary back.
  std::memmove(buffer, buffer + slide_distance, std::size_t(kept_size) + keep_after);
  pos -= slide_distance;
  stream_pos -= slide_distance;
}

// Used at the end of a decode for the bytes written since the last slide; the window is not moved.
lzma_error COut::flush() {
  std::uint32_t pending = pos - stream_pos;
  if (pending == 0) return lzma_error::none;
  std::uint32_t taken = 0;
  if (stream->write(buffer + stream_pos, pending, taken) != 0) return lzma_error::stream_failed;
  if (taken != pending) return lzma_error::short_write;
  stream_pos = pos;
  return lzma_error::none;
}

}  // namespace NWindow
}  // namespace NStream

lzma_input_buffer::lzma_input_buffer(std::uint32_t buffer_size)
    : buffer(new unsigned char[buffer_size]), size(buffer_size), cur(buffer), limit(buffer) {}

lzma_input_buffer::~lzma_input_buffer() { delete[] buffer; }

void lzma_input_buffer::init(ISequentialInStream& in) {
  stream = &in;
  // Empties the buffer so the first byte request refills it from the new stream, and clears
  // exhausted so a reused buffer reads again.
  cur = limit = buffer;
  exhausted = false;
}

// Once a read returns no bytes, later calls return false without reading again, and decode's
// next_byte then yields 0 for each further byte it needs.
bool lzma_input_buffer::refill() {
  if (exhausted) return false;
  std::uint32_t got = 0;
  if (stream->read(buffer, size, got) != 0) throw lzma_error::stream_failed;
  cur = buffer;
  limit = buffer + got;
  if (got == 0) exhausted = true;
  return got != 0;
}

// Each reverse tree is indexed from 1 up to below 1 << bits, so 1 << direct_bits entries per slot
// suffice; 0x100000 is the input buffer size.
lzma_decoder::lzma_decoder() : input(0x100000) {
  for (std::uint32_t i = 0; i < tree_slots; ++i) {
    std::uint32_t bits = direct_bits(first_tree_slot + i);
    distance_trees[i].reset(new probability[std::size_t(1) << bits]);
  }
}

lzma_decoder::~lzma_decoder() = default;

lzma_error lzma_decoder::read_properties(ISequentialInStream& in) {
  unsigned char header[properties_size];
  std::uint32_t got = 0;
  if (in.read(header, 1, got) != 0) return lzma_error::stream_failed;
  if (got < 1) return lzma_error::bad_header;
  if (in.read(header + 1, 4, got) != 0) return lzma_error::stream_failed;
  if (got < 4) return lzma_error::bad_header;
  // Header bytes 1 to 4 hold the dictionary size with the most significant byte first, so 00 01 00
  // 00 gives 0x10000.
  std::uint32_t dictionary = std::uint32_t(header[1]) << 24 | std::uint32_t(header[2]) << 16 |
                             std::uint32_t(header[3]) << 8 | header[4];
  if (dictionary > max_coder_dictionary) return lzma_error::bad_header;
  // The window is recreated only when the dictionary size changes, so consecutive streams with one
  // size reuse the buffer.
  if (dictionary != dictionary_size) {
    window.create(dictionary, max_match, std::max<std::uint32_t>(dictionary, 0x200000));
    dictionary_size = dictionary;
  }
  std::uint32_t byte = header[0];
  // The first byte packs (pb * 5 + lp) * 9 + lc. For example, 93 gives lc = 93 % 9 = 3, lp = (93 /
  // 9) % 5 = 0 and pb = 93 / 45 = 2, which means four position states and pb_mask 3.
  lc = byte % 9;
  lp = (byte / 9) % 5;
  std::uint32_t pb = byte / 45;
  literals.reset();
  // There is one literal coder of literal_coder_size probabilities for each of the 1 << (lc + lp)
  // contexts; the old table is freed first, so both never exist together.
  literals.reset(new probability[std::size_t(literal_coder_size) << (lc + lp)]);
  lp_mask = (1u << lp) - 1;
  if (pb > 4) return lzma_error::bad_header;
  position_states = 1u << pb;
  pb_mask = position_states - 1;
  return lzma_error::none;
}

lzma_error lzma_decoder::code(ISequentialInStream& in, ISequentialOutStream& out,
                              const std::uint64_t* /*in_size*/, const std::uint64_t* out_size) {
  // Both checks run before any byte is read: without an output size decoding cannot stop, and
  // without an accepted header the literal table or window is missing.
  if (out_size == nullptr) return lzma_error::bad_value;
  if (!literals || window.buffer == nullptr) return lzma_error::bad_value;
  try {
    input.init(in);
    window.init(out);
    decode(*out_size);
    return window.flush();
  } catch (lzma_error error) {
    return error;
  } catch (...) {
    return lzma_error::unexpected;
  }
}

namespace {

template <typename T, std::size_t N>
void reset_probabilities(T (&table)[N]) {
  // probability is std::uint32_t, so the word count equals the element count of the array.
  std::fill_n(reinterpret_cast<std::uint32_t*>(table), sizeof(table) / sizeof(std::uint32_t),
              probability_half);
}

}  // namespace

void lzma_decoder::decode(std::uint64_t out_size) {
  // Everything hot lives in locals: the window is written through a byte
  // pointer, which would otherwise force the state back to memory.
  const unsigned char* in_cur = input.cur;
  const unsigned char* in_limit = input.limit;
  auto next_byte = [&]() -> std::uint32_t {
    if (in_cur == in_limit) {
      input.cur = in_cur;
      if (!input.refill()) return 0;
      in_cur = input.cur;
      in_limit = input.limit;
    }
    return *in_cur++;
  };

  // The range decoder starts with the full range and takes the first five input bytes as its code
  // value.
  std::uint32_t rng = 0xFFFFFFFF;
  std::uint32_t cod = 0;
  for (int i = 0; i < 5; ++i) cod = (cod << 8) | next_byte();

  reset_probabilities(is_match);
  reset_probabilities(is_rep0_long);
  reset_probabilities(is_rep);
  reset_probabilities(is_rep_g0);
  reset_probabilities(is_rep_g1);
  reset_probabilities(is_rep_g2);
  reset_probabilities(slot_trees);
  reset_probabilities(align_tree);
  for (std::uint32_t i = 0; i < tree_slots; ++i)
    std::fill_n(distance_trees[i].get(), std::size_t(1) << direct_bits(first_tree_slot + i),
                probability_half);
  std::fill_n(reinterpret_cast<std::uint32_t*>(&match_lengths),
              sizeof(length_decoder) / sizeof(std::uint32_t), probability_half);
  std::fill_n(reinterpret_cast<std::uint32_t*>(&repeat_lengths),
              sizeof(length_decoder) / sizeof(std::uint32_t), probability_half);
  std::fill_n(literals.get(), std::size_t(literal_coder_size) << (lc + lp), probability_half);

  // bound splits the range by p, the probability of a zero. A zero keeps the low part and raises
  // p; a one takes the high part and lowers p. Each adjustment moves p by a 1 >> move_bits share
  // of its distance to the limit. Whenever the range falls below range_top, it is shifted left a
  // byte and another input byte enters the code.
  auto bit = [&](probability& p) -> std::uint32_t {
    std::uint32_t bound = (rng >> probability_bits) * p;
    std::uint32_t result;
    if (cod < bound) {
      rng = bound;
      p += (probability_one - p) >> move_bits;
      result = 0;
    } else {
      rng -= bound;
      cod -= bound;
      p -= p >> move_bits;
      result = 1;
    }
    if (rng < range_top) {
      rng <<= 8;
      cod = (cod << 8) | next_byte();
    }
    return result;
  };
  // Decodes bits most significant first, walking an implicit binary tree from m = 1. With 3 bits
  // decoded as 1, 0, 1, m goes 1, 3, 6, 13 and the result is 13 - 8 = 5.
  auto tree = [&](probability* probs, std::uint32_t bits) -> std::uint32_t {
    std::uint32_t m = 1;
    for (std::uint32_t i = 0; i < bits; ++i) m = (m << 1) | bit(probs[m]);
    return m - (1u << bits);
  };
  // The walk is the same as in tree, but the first decoded bit becomes the lowest bit of the
  // symbol: bits 1, 0, 1 give 1 + 0 + 4 = 5.
  auto reverse_tree = [&](probability* probs, std::uint32_t bits) -> std::uint32_t {
    std::uint32_t m = 1, symbol = 0;
    for (std::uint32_t i = 0; i < bits; ++i) {
      std::uint32_t b = bit(probs[m]);
      m = (m << 1) | b;
      symbol |= b << i;
    }
    return symbol;
  };
  // When choice is 0, the result is 0 to 7 from a low tree chosen by position state. When choice2
  // is 0, it is 8 to 15 from a mid tree. Otherwise it is 16 to 271 from one shared 8-bit tree. The
  // caller adds min_match.
  auto length = [&](length_decoder& coder, std::uint32_t pos_state) -> std::uint32_t {
    if (bit(coder.choice) == 0) return tree(coder.low[pos_state], 3);
    if (bit(coder.choice2) == 0) return 8 + tree(coder.mid[pos_state], 3);
    return 16 + tree(coder.high, 8);
  };

  unsigned char* buf = window.buffer;
  std::uint32_t pos = window.pos;
  // state 0 is a literal state, so the first byte is decoded without a match byte, and all four
  // repeat distances start at 0.
  std::uint32_t state = 0;
  std::uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  std::uint32_t previous = 0;
  probability* const literal_table = literals.get();
  const std::uint32_t literal_shift = 8 - lc;

  // The decoded count is pos + slid, where slid (the bytes the window has
  // slid away) only grows; so the count is never below pos, and a distance
  // that pos covers is covered by the count too.
  std::uint64_t slid = 0;
  // A distance d reads buf[pos - d - 1], so it needs d < pos; distance 0 means the byte written
  // last.
  auto check_distance = [&](std::uint32_t distance) {
    if (distance >= pos) throw lzma_error::bad_distance;
  };

  // Literal bits are close to random: decode them without branches.
  auto literal_bit = [&](probability& p) -> std::uint32_t {
    // Gives the same bit and the same probability update as bit, but computes both candidate
    // updates and selects one.
    std::uint32_t bound = (rng >> probability_bits) * p;
    std::uint32_t b = cod >= bound ? 1 : 0;
    std::uint32_t p0 = p + ((probability_one - p) >> move_bits);
    std::uint32_t p1 = p - (p >> move_bits);
    rng = b ? rng - bound : bound;
    cod = b ? cod - bound : cod;
    p = b ? p1 : p0;
    if (rng < range_top) {
      rng <<= 8;
      cod = (cod << 8) | next_byte();
    }
    return b;
  };

  for (;;) {
    // Decode up to the window's slide point or the output size, whichever
    // comes first; an item may run up to 272 bytes past either.
    std::uint64_t left = out_size - slid;  // > pos while there is work
    // Stops once the total pos + slid reaches out_size; slid is checked first so out_size - slid
    // cannot wrap.
    if (slid >= out_size || left <= pos) break;
    // When left is chosen it lies below pos_limit, so the narrowing cast keeps its value.
    const std::uint32_t loop_limit =
        left < window.pos_limit ? static_cast<std::uint32_t>(left) : window.pos_limit;
    // pb is at most 4 and lp below 5, so both masks take at most four bits, and the low 32 bits of
    // the total count keep (pos + slid) & mask exact.
    const std::uint32_t slid_low = static_cast<std::uint32_t>(slid);
    while (pos < loop_limit) {
      const std::uint32_t pos_state = (pos + slid_low) & pb_mask;
      if (bit(is_match[state][pos_state]) == 0) {
        // The coder is chosen by the low lp bits of the position and the top lc bits of the
        // previous byte. With lc 3 and lp 0, a previous byte of 0xE0 selects coder 0xE0 >> 5 = 7.
        probability* probs =
            literal_table + literal_coder_size * ((((pos + slid_low) & lp_mask) << lc) +
                                                  (previous >> literal_shift));
        std::uint32_t symbol = 1;
        if (literal_state(state)) {
          for (int i = 0; i < 8; ++i) symbol = (symbol << 1) | literal_bit(probs[symbol]);
        } else {
          // After a match, the literal is decoded against the byte rep0 back. While decoded bits
          // agree with that byte's bits, probabilities at offset 0x100 or 0x200 (chosen by the
          // match bit) are used. After the first disagreement, the remaining bits decode as a
          // plain literal.
          check_distance(rep0);
          std::uint32_t match_byte = buf[pos - rep0 - 1];
          do {
            std::uint32_t match_bit = (match_byte >> 7) & 1;
            match_byte <<= 1;
            std::uint32_t b = literal_bit(probs[((1 + match_bit) << 8) + symbol]);
            symbol = (symbol << 1) | b;
            if (match_bit != b) break;
          } while (symbol < 0x100);
          while (symbol < 0x100) symbol = (symbol << 1) | literal_bit(probs[symbol]);
        }
        previous = symbol & 0xFF;
        buf[pos++] = static_cast<unsigned char>(previous);
        state = after_literal(state);
        continue;
      }

      std::uint32_t len;
      // When is_rep_g0 is 0 and is_rep0_long is 0, the item is a single byte at rep0. Otherwise
      // the chosen distance moves to the front, so choosing rep2 turns rep0..rep3 = a b c d into c
      // a b d.
      if (bit(is_rep[state]) != 0) {
        if (bit(is_rep_g0[state]) == 0) {
          if (bit(is_rep0_long[state][pos_state]) == 0) {
            check_distance(rep0);
            previous = buf[pos - rep0 - 1];
            buf[pos++] = static_cast<unsigned char>(previous);
            state = after_short_repeat(state);
            continue;
          }
        } else {
          std::uint32_t distance;
          if (bit(is_rep_g1[state]) == 0) {
            distance = rep1;
          } else {
            if (bit(is_rep_g2[state]) == 0) {
              distance = rep2;
            } else {
              distance = rep3;
              rep3 = rep2;
            }
            rep2 = rep1;
          }
          rep1 = rep0;
          rep0 = distance;
        }
        len = length(repeat_lengths, pos_state);
        state = after_repeat(state);
      } else {
        // A new match pushes the repeat list back, and rep0 receives the decoded distance below.
        rep3 = rep2;
        rep2 = rep1;
        rep1 = rep0;
        len = length(match_lengths, pos_state);
        state = after_match(state);
        // len is still before min_match here, so lengths 0, 1 and 2 each get their own slot tree
        // and all longer ones share the fourth.
        std::uint32_t slot = tree(slot_trees[std::min<std::uint32_t>(len, 3)], slot_bits);
        if (slot < first_tree_slot) {
          rep0 = slot;
        } else {
          std::uint32_t bits = direct_bits(slot);
          // The base is 2 or 3 shifted by the slot's direct bits, so an odd slot with 3 direct
          // bits starts at 3 << 3 = 24. The low bits come from that slot's reverse tree, or, for
          // align slots, from fixed-probability bits followed by align_bits from the shared align
          // tree.
          std::uint32_t distance = (2 | (slot & 1)) << bits;
          if (slot < first_align_slot) {
            distance += reverse_tree(distance_trees[slot - first_tree_slot].get(), bits);
          } else {
            std::uint32_t direct = 0;
            // Each direct bit halves the range and compares the code value against it without any
            // probability.
            for (std::uint32_t i = bits - align_bits; i != 0; --i) {
              rng >>= 1;
              std::uint32_t t = (cod - rng) >> 31;  // 1 when cod < rng
              cod -= rng & (t - 1);
              direct = (direct << 1) | (1 - t);
              if (rng < range_top) {
                rng <<= 8;
                cod = (cod << 8) | next_byte();
              }
            }
            distance += direct << align_bits;
            distance += reverse_tree(align_tree, align_bits);
          }
          rep0 = distance;
        }
      }
      len += min_match;
      check_distance(rep0);
      unsigned char* to = buf + pos;
      const unsigned char* from = to - rep0 - 1;
      // memcpy is used only when source and destination cannot overlap, that is when the distance
      // rep0 + 1 is at least len. Otherwise the byte loop repeats the pattern; rep0 0 with len 5
      // writes the last byte five times.
      if (rep0 + 1 >= len && len > 16) {
        std::memcpy(to, from, len);
      } else {
        for (std::uint32_t i = 0; i < len; ++i) to[i] = from[i];
      }
      pos += len;
      previous = buf[pos - 1];
    }
    // Slide only when more bytes are to come, as a slide precedes a write.
    if (pos >= window.pos_limit && slid + pos < out_size) {
      window.pos = pos;
      window.flush_and_slide();
      // slid grows by exactly the distance pos moved back, so pos + slid stays the total decoded
      // count.
      slid += pos - window.pos;
      pos = window.pos;
    }
  }
  window.pos = pos;
  input.cur = in_cur;
  // The range decoder state is stored back into the members once the loop ends.
  range = rng;
  code_value = cod;
}
