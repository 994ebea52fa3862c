/*
 * Builds LZMA streams item by item and lists the items of a stream, so tests can make exact
 * decoder edge cases and see how an encoder parsed its input. stream_builder keeps its own
 * probabilities, state, four repeat distances and a copy of the output, and codes each literal,
 * match, repeat or short repeat in the order a decoder reads them. finish then flushes the range
 * coder behind a five-byte header. read_items decodes with a separately written range decoder and
 * model, and applies the same state and repeat-distance updates, so the two sides stay aligned
 * only while each change is made on both.
 */
#include "zrk/tests/lzma_symbols.h"

#include <algorithm>

using namespace lzma_model;

namespace lzma_test {

namespace {

// Appends each write to text and reports all n bytes as done.
struct sink : ISequentialOutStream {
  std::string text;
  bool overflow() override { return false; }
  std::uint32_t size() override { return static_cast<std::uint32_t>(text.size()); }
  int write(const void* b, std::uint32_t n, std::uint32_t& done) override {
    text.append(static_cast<const char*>(b), n);
    done = n;
    return 0;
  }
};

}  // namespace

// buffer is declared before rc so it is built before rc takes it by reference; history holds every
// byte the items produce, which match bytes and copies index into.
struct stream_builder::model {
  sink out;
  lzma_output_buffer buffer;
  lzma_range_encoder rc{buffer};
  std::uint32_t dictionary;
  std::uint32_t state = 0, reps[4] = {0, 0, 0, 0};
  std::vector<unsigned char> history;
  // is_match and is_rep0_long have 16 columns, but the pos state is size & 3, so only the first
  // four are used.
  lzma_probability is_match[12][16], is_rep0_long[12][16], is_rep[12], g0[12], g1[12], g2[12];
  lzma_bit_tree_encoder<6> slots[4];
  lzma_probability special[10][32], align[16];
  lzma_length_encoder lengths, rep_lengths;
  lzma_literal_encoder literals;

  // Distances are minus one: 0 repeats the last byte, so with history "ab", copy(0, 2) gives
  // "abbb". Bytes that would come from before the start are written as 0, and copying one byte at
  // a time lets a copy overlap itself.
  void copy(std::uint32_t distance, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i)
      history.push_back(distance < history.size() ? history[history.size() - distance - 1] : 0);
  }
};

stream_builder::stream_builder(std::uint32_t dictionary) : m(new model) {
  m->dictionary = dictionary;
  m->buffer.create(1 << 16);
  m->buffer.init(m->out);
  m->rc.init();
  std::fill_n(&m->is_match[0][0], 12 * 16, probability_half);
  std::fill_n(&m->is_rep0_long[0][0], 12 * 16, probability_half);
  for (auto* a : {m->is_rep, m->g0, m->g1, m->g2}) std::fill_n(a, 12, probability_half);
  for (auto& s : m->slots) s.init();
  std::fill_n(&m->special[0][0], 10 * 32, probability_half);
  std::fill_n(m->align, 16, probability_half);
  m->lengths.init(4);
  m->rep_lengths.init(4);
  m->literals.create(0, 3);
  m->literals.init();
}

stream_builder::~stream_builder() = default;

void stream_builder::literal(unsigned char byte) {
  model& x = *m;
  std::uint32_t pos = static_cast<std::uint32_t>(x.history.size());
  // An is_match bit of 0, in the context of state and pos state, marks a literal.
  x.rc.encode_bit(x.is_match[x.state][pos & 3], 0);
  std::uint32_t previous = x.history.empty() ? 0 : x.history.back();
  // The reader makes this choice with state >= 7, reading the byte alongside the one rep0 + 1
  // bytes back.
  bool matched = !literal_state(x.state);
  std::uint32_t match_byte = matched && x.reps[0] < pos ? x.history[pos - x.reps[0] - 1] : 0;
  // The literal's probabilities are chosen by position and previous byte, with 0 standing in
  // before the first byte.
  lzma_literal_encoder::encode(x.rc, x.literals.coder(pos, previous), matched, match_byte, byte);
  x.history.push_back(byte);
  x.state = after_literal(x.state);
}

void stream_builder::match(std::uint32_t distance, std::uint32_t length) {
  model& x = *m;
  // Only the low two bits of the position select the pos state.
  std::uint32_t ps = static_cast<std::uint32_t>(x.history.size()) & 3;
  x.rc.encode_bit(x.is_match[x.state][ps], 1);
  x.rc.encode_bit(x.is_rep[x.state], 0);
  // Lengths are coded minus two, in the pos state's tables.
  x.lengths.encode(x.rc, length - 2, ps);
  // Distances below 4 are their own slot; above that, the slot is twice the top bit's index plus
  // the bit below it, so distance 6 (110) gives slot 5 and distance 4 gives slot 4.
  std::uint32_t slot = distance;
  if (distance >= 4) {
    std::uint32_t top = 31;
    while ((distance >> top) == 0) --top;
    slot = 2 * top + ((distance >> (top - 1)) & 1);
  }
  // The slot tree is chosen by length minus two, capped at 3.
  x.slots[std::min<std::uint32_t>(length - 2, 3)].encode(x.rc, slot);
  if (slot >= 4) {
    std::uint32_t bits = direct_bits(slot);
    // reduced is the distance less its slot's base, (2 | (slot & 1)) << bits, and is the only part
    // coded below.
    std::uint32_t reduced = distance - ((2 | (slot & 1)) << bits);
    // Slots 4 to 13 code all bits through their own reverse tree; higher slots send all but the
    // low four as direct bits, and those four through the shared align tree, low bit first.
    if (slot < 14) {
      reverse_tree_encode(x.special[slot - 4], bits, x.rc, reduced);
    } else {
      x.rc.encode_direct_bits(reduced >> 4, bits - 4);
      reverse_tree_encode(x.align, 4, x.rc, reduced & 15);
    }
  }
  // A new match pushes its distance to the front of the four repeat distances, dropping the
  // oldest.
  x.reps[3] = x.reps[2];
  x.reps[2] = x.reps[1];
  x.reps[1] = x.reps[0];
  x.reps[0] = distance;
  x.state = after_match(x.state);
  // The copy comes last, so the position and history used above are those from before the match.
  x.copy(distance, length);
}

void stream_builder::repeat(std::uint32_t index, std::uint32_t length) {
  model& x = *m;
  std::uint32_t ps = static_cast<std::uint32_t>(x.history.size()) & 3;
  x.rc.encode_bit(x.is_match[x.state][ps], 1);
  x.rc.encode_bit(x.is_rep[x.state], 1);
  // Index 0 is g0 0 then is_rep0_long 1; other indexes are g0 1, then g1 for 1 against 2 or 3,
  // then g2 to pick between those two.
  if (index == 0) {
    x.rc.encode_bit(x.g0[x.state], 0);
    x.rc.encode_bit(x.is_rep0_long[x.state][ps], 1);
  } else {
    x.rc.encode_bit(x.g0[x.state], 1);
    x.rc.encode_bit(x.g1[x.state], index == 1 ? 0 : 1);
    if (index > 1) x.rc.encode_bit(x.g2[x.state], index - 2);
    // The used distance moves to the front and those ahead of it shift back one, so reps {a, b, c,
    // d} with index 2 become {c, a, b, d}.
    std::uint32_t d = x.reps[index];
    for (std::uint32_t i = index; i > 0; --i) x.reps[i] = x.reps[i - 1];
    x.reps[0] = d;
  }
  x.rep_lengths.encode(x.rc, length - 2, ps);
  x.state = after_repeat(x.state);
  // Copies from reps[0], which holds the chosen distance after the rotation.
  x.copy(x.reps[0], length);
}

// Shares the g0 0 prefix with a rep0 repeat; is_rep0_long 0 ends the item with one byte from rep0
// and no length.
void stream_builder::short_repeat() {
  model& x = *m;
  std::uint32_t ps = static_cast<std::uint32_t>(x.history.size()) & 3;
  x.rc.encode_bit(x.is_match[x.state][ps], 1);
  x.rc.encode_bit(x.is_rep[x.state], 1);
  x.rc.encode_bit(x.g0[x.state], 0);
  x.rc.encode_bit(x.is_rep0_long[x.state][ps], 0);
  x.state = after_short_repeat(x.state);
  x.copy(x.reps[0], 1);
}

// The header is the properties byte and the dictionary in big-endian order, followed by the range
// coder's bytes from the sink.
std::vector<unsigned char> stream_builder::finish() {
  m->rc.flush();
  std::vector<unsigned char> out = {default_properties_byte,
                                    static_cast<unsigned char>(m->dictionary >> 24),
                                    static_cast<unsigned char>(m->dictionary >> 16),
                                    static_cast<unsigned char>(m->dictionary >> 8),
                                    static_cast<unsigned char>(m->dictionary)};
  out.resize(5 + m->out.text.size());
  std::copy(m->out.text.begin(), m->out.text.end(), out.begin() + 5);
  return out;
}

namespace {

// A plain range decoder over a byte vector, written apart from the coder's.
struct reader {
  const std::vector<unsigned char>& in;
  std::size_t at;
  std::uint32_t range = 0xFFFFFFFF, code = 0;
  // Starts past the five-byte header and loads five more bytes into code; since code is 32 bits
  // wide, the first of them is shifted out.
  explicit reader(const std::vector<unsigned char>& s) : in(s), at(5) {
    for (int i = 0; i < 5; ++i) code = code << 8 | next();
  }
  std::uint32_t next() { return at < in.size() ? in[at++] : 0; }
  // Shifts in at most one byte per call, once the top byte of range is clear.
  void normalize() {
    if (range < (1u << 24)) {
      range <<= 8;
      code = code << 8 | next();
    }
  }
  // p is the chance of a 0 out of 2048, and it moves a thirty-second of the way toward each bit
  // read.
  std::uint32_t bit(std::uint16_t& p) {
    std::uint32_t bound = (range >> 11) * p;
    if (code < bound) {
      range = bound;
      p = static_cast<std::uint16_t>(p + ((2048 - p) >> 5));
      normalize();
      return 0;
    }
    range -= bound;
    code -= bound;
    p = static_cast<std::uint16_t>(p - (p >> 5));
    normalize();
    return 1;
  }
  std::uint32_t direct(std::uint32_t n) {
    std::uint32_t v = 0;
    // Reads n bits highest first, halving range for each.
    while (n-- != 0) {
      range >>= 1;
      std::uint32_t b = code >= range ? 1 : 0;
      if (b != 0) code -= range;
      v = v << 1 | b;
      normalize();
    }
    return v;
  }
  std::uint32_t tree(std::uint16_t* p, int bits) {
    // Walks from node 1, with each bit picking a child; the final node index less 1 << bits is the
    // value, so bits 1, 0, 1 over three levels give node 13 and value 5.
    std::uint32_t m = 1;
    for (int i = 0; i < bits; ++i) m = m << 1 | bit(p[m]);
    return m - (1u << bits);
  }
  std::uint32_t reverse(std::uint16_t* p, int bits) {
    // Walks the same nodes but places the first bit lowest, so bits 1, 0, 1 give 5 and bits 1, 1,
    // 0 give 3.
    std::uint32_t m = 1, v = 0;
    for (int i = 0; i < bits; ++i) {
      std::uint32_t b = bit(p[m]);
      m = m << 1 | b;
      v |= b << i;
    }
    return v;
  }
};

// Reads lengths minus two: a 0 choice gives 0 to 7 from the pos state's low tree, a 0 choice2
// gives 8 to 15 from its mid tree, and otherwise 16 to 271 come from the shared high tree.
struct length_model {
  std::uint16_t choice = 1024, choice2 = 1024, low[4][8], mid[4][8], high[256];
  length_model() {
    std::fill_n(&low[0][0], 32, 1024);
    std::fill_n(&mid[0][0], 32, 1024);
    std::fill_n(high, 256, 1024);
  }
  std::uint32_t read(reader& r, std::uint32_t ps) {
    if (r.bit(choice) == 0) return r.tree(low[ps], 3);
    if (r.bit(choice2) == 0) return 8 + r.tree(mid[ps], 3);
    return 16 + r.tree(high, 8);
  }
};

}  // namespace

// Decodes until size bytes are out, adding an item for each literal, match, repeat and short
// repeat; an item whose distance reaches before the start ends the list without being added. The
// last copy may run past size.
std::vector<lzma_item> read_items(const std::vector<unsigned char>& stream, std::uint64_t size) {
  std::vector<lzma_item> items;
  if (stream.size() < 5) return items;
  reader r(stream);
  // Eight sets of 0x300 probabilities, one for each value of the previous byte's top three bits.
  std::vector<std::uint16_t> literal(0x300 * 8, 1024);
  std::uint16_t is_match[12][4], rep0_long[12][4], is_rep[12], g0[12], g1[12], g2[12];
  std::uint16_t slots[4][64], special[10][32], align[16];
  for (auto* t : {&is_match[0][0], &rep0_long[0][0]}) std::fill_n(t, 48, 1024);
  for (auto* t : {is_rep, g0, g1, g2}) std::fill_n(t, 12, 1024);
  std::fill_n(&slots[0][0], 256, 1024);
  std::fill_n(&special[0][0], 320, 1024);
  std::fill_n(align, 16, 1024);
  length_model lengths, rep_lengths;
  std::vector<unsigned char> out;
  std::uint32_t state = 0, reps[4] = {0, 0, 0, 0};
  while (out.size() < size) {
    std::uint32_t ps = out.size() & 3;
    if (r.bit(is_match[state][ps]) == 0) {
      std::uint16_t* probs = &literal[0x300 * ((out.empty() ? 0 : out.back()) >> 5)];
      std::uint32_t sym = 1;
      // In a match-type state the bits are read alongside the match byte's, with probabilities
      // offset by (1 + match bit) << 8, until a decoded bit differs; the rest of the byte then
      // comes from the plain tree.
      if (state >= 7 && reps[0] < out.size()) {
        std::uint32_t mb = out[out.size() - reps[0] - 1];
        while (sym < 0x100) {
          std::uint32_t mbit = (mb >> 7) & 1;
          mb <<= 1;
          std::uint32_t b = r.bit(probs[((1 + mbit) << 8) + sym]);
          sym = sym << 1 | b;
          if (b != mbit) break;
        }
      }
      while (sym < 0x100) sym = sym << 1 | r.bit(probs[sym]);
      out.push_back(static_cast<unsigned char>(sym));
      items.push_back({item_kind::literal, 1, 0, 0});
      state = after_literal(state);
      continue;
    }
    std::uint32_t len;
    lzma_item it{item_kind::match, 0, 0, 0};
    if (r.bit(is_rep[state]) != 0) {
      it.kind = item_kind::repeat;
      if (r.bit(g0[state]) == 0) {
        if (r.bit(rep0_long[state][ps]) == 0) {
          if (reps[0] >= out.size()) return items;
          out.push_back(out[out.size() - reps[0] - 1]);
          items.push_back({item_kind::short_repeat, 1, reps[0], 0});
          state = after_short_repeat(state);
          continue;
        }
      } else {
        // A g1 of 0 picks index 1; otherwise g2 adds 0 or 1 to 2.
        std::uint32_t index = r.bit(g1[state]) == 0 ? 1 : 2 + r.bit(g2[state]);
        it.index = index;
        std::uint32_t d = reps[index];
        for (std::uint32_t i = index; i > 0; --i) reps[i] = reps[i - 1];
        reps[0] = d;
      }
      len = rep_lengths.read(r, ps);
      state = after_repeat(state);
    } else {
      len = lengths.read(r, ps);
      // len is still minus two here, so the slot tree is picked as in the builder.
      std::uint32_t slot = r.tree(slots[std::min<std::uint32_t>(len, 3)], 6);
      std::uint32_t d = slot;
      if (slot >= 4) {
        // The base is (2 | (slot & 1)) << bits, so slot 5 has one bit over base 6.
        std::uint32_t bits = (slot >> 1) - 1;
        d = (2 | (slot & 1)) << bits;
        if (slot < 14)
          d += r.reverse(special[slot - 4], static_cast<int>(bits));
        else
          d += (r.direct(bits - 4) << 4) + r.reverse(align, 4);
      }
      reps[3] = reps[2];
      reps[2] = reps[1];
      reps[1] = reps[0];
      reps[0] = d;
      state = after_match(state);
    }
    // Match and repeat paths both end here: the true length is the coded value plus 2, and the
    // distance comes from reps[0], already updated.
    len += 2;
    if (reps[0] >= out.size()) return items;
    it.length = len;
    it.distance = reps[0];
    // Copies one byte at a time, so a distance shorter than the length repeats the bytes just
    // written.
    for (std::uint32_t i = 0; i < len; ++i) out.push_back(out[out.size() - reps[0] - 1]);
    items.push_back(it);
  }
  return items;
}

}  // namespace lzma_test
