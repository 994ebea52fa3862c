/*
 * Unit tests for the LZMA range coder pieces: they pin chosen entries of the bit price and
 * distance slot tables, check that an unused coder flushes five zero bytes, and round-trip 400000
 * skewed and direct bits through a separately written decoder. They also check when the length
 * encoder's cached price table catches up with its live probabilities, and which probabilities the
 * matched and unmatched literal prices depend on. Each coder test sends output through a
 * lzma_output_buffer into the vector-backed sink.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zrk/lzma_model.h"
#include "zrk/lzma_range_encoder.h"

namespace {

// Collects every write in order and reports all n bytes as done; overflow is never signalled, so
// the buffer can flush freely.
struct sink : ISequentialOutStream {
  std::vector<unsigned char> data;
  bool overflow() override { return false; }
  std::uint32_t size() override { return static_cast<std::uint32_t>(data.size()); }
  int write(const void* b, std::uint32_t n, std::uint32_t& done) override {
    data.insert(data.end(), static_cast<const unsigned char*>(b),
                static_cast<const unsigned char*>(b) + n);
    done = n;
    return 0;
  }
};

TEST(BitPrices, TellingRows) {
  const std::pair<int, std::uint32_t> rows[] = {{1, 576}, {2, 512}, {8, 384},  {64, 192},
                                                {128, 128}, {256, 64}, {384, 27}, {504, 1},
                                                {510, 0}};
  for (auto [i, price] : rows) EXPECT_EQ(bit_price_table[i], price) << i;
  EXPECT_EQ(bit_price_table[0], 0u);
  EXPECT_EQ(bit_price_table[511], 0u);
  EXPECT_EQ(bit_price(1024, 0), 64u);
  EXPECT_EQ(bit_price(1024, 1), 64u);
  // A 0 bit is priced from p >> 2 and a 1 bit from (2048 - p) >> 2; at p = 1024 both land on entry
  // 256, whose price is 64.
  for (std::uint32_t p = 1; p < 2048; ++p) {
    EXPECT_EQ(bit_price(p, 0), bit_price_table[p >> 2]);
    EXPECT_EQ(bit_price(p, 1), bit_price_table[(2048 - p) >> 2]);
  }
}

TEST(SlotTables, BasesAndSlots) {
  const std::uint32_t bases[] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 24};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(distance_slot_base[i], bases[i]);
  EXPECT_EQ(distance_slot_base[55], 0xC000000u);
  // Each slot's range runs from its base to one below the next base, so slot 5 covers distances 6
  // to 7, and both ends must map back to 5.
  for (std::uint32_t slot = 0; slot < 20; ++slot) {
    std::uint32_t first = distance_slot_base[slot];
    std::uint32_t last = distance_slot_base[slot + 1] - 1;
    EXPECT_EQ(distance_slot_table[first], slot);
    EXPECT_EQ(distance_slot_table[last], slot);
  }
}

TEST(RangeEncoder, NothingCodedFlushesFiveZeroBytes) {
  sink out;
  lzma_output_buffer buffer;
  buffer.create(0x100000);
  buffer.init(out);
  lzma_range_encoder rc(buffer);
  rc.init();
  EXPECT_EQ(rc.flush(), lzma_error::none);
  EXPECT_EQ(out.data, std::vector<unsigned char>(5, 0));
}

// A range decoder written apart from the coder's, to check what it wrote.
struct check_decoder {
  const std::vector<unsigned char>& in;
  std::size_t at = 0;
  std::uint32_t range = 0xFFFFFFFF, code = 0;
  // Primes code with five bytes and reads zeros past the end of the input, so the tail of the
  // stream still decodes after the last written byte.
  explicit check_decoder(const std::vector<unsigned char>& s) : in(s) {
    for (int i = 0; i < 5; ++i) code = code << 8 | next();
  }
  std::uint32_t next() { return at < in.size() ? in[at++] : 0; }
  std::uint32_t bit(std::uint32_t& p) {
    // Probabilities are out of 2048 and give the chance of a 0: with range 0xFFFFFFFF and p =
    // 1024, bound is 0x1FFFFF * 1024 = 0x7FFFFC00, about half the range. The chosen side becomes
    // the new range, and p moves a thirty-second of the way toward the bit seen.
    std::uint32_t bound = (range >> 11) * p, b;
    if (code < bound) {
      range = bound;
      p += (2048 - p) >> 5;
      b = 0;
    } else {
      range -= bound;
      code -= bound;
      p -= p >> 5;
      b = 1;
    }
    // Shifts in a byte whenever the top byte of range is clear, keeping at least 24 bits of
    // precision for the next bit.
    while (range < (1u << 24)) {
      range <<= 8;
      code = code << 8 | next();
    }
    return b;
  }
  std::uint32_t direct() {
    // A direct bit halves range and takes the upper half for a 1, with no probability to adapt.
    range >>= 1;
    std::uint32_t b = code >= range;
    if (b) code -= range;
    while (range < (1u << 24)) {
      range <<= 8;
      code = code << 8 | next();
    }
    return b;
  }
};

// Skewed bits make long runs of 0xFF bytes that a later carry turns into
// 0x00; any slip in that bookkeeping breaks the round trip.
TEST(RangeEncoder, CarriesThroughHeldBackBytesRoundTrip) {
  std::mt19937 rng(5);
  std::vector<std::uint32_t> bits, kinds;
  for (int i = 0; i < 400000; ++i) {
    // Kinds 0 to 2 are modelled bits that are 1 about once in 64; kind 3 is a fair direct bit.
    kinds.push_back(rng() % 4);
    bits.push_back(kinds.back() == 3 ? rng() & 1 : (rng() % 64 == 0));
  }
  sink out;
  lzma_output_buffer buffer;
  buffer.create(4096);  // small, so that many buffer writes happen
  buffer.init(out);
  lzma_range_encoder rc(buffer);
  rc.init();
  // All three start at 1024, an even chance; the decoder must start from the same values to adapt
  // in step.
  lzma_probability probs[3] = {1024, 1024, 1024};
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (kinds[i] == 3)
      rc.encode_direct_bits(bits[i], 1);
    else
      rc.encode_bit(probs[kinds[i]], bits[i]);
  }
  ASSERT_EQ(rc.flush(), lzma_error::none);
  // Byte 0 must be zero; zeros after it are counted as the sign that carries rolled held-back 0xFF
  // bytes over.
  EXPECT_EQ(out.data[0], 0);
  std::size_t carried = 0;
  for (std::size_t i = 1; i < out.data.size(); ++i) carried += out.data[i] == 0x00;
  EXPECT_GT(carried, 0u);

  check_decoder d(out.data);
  std::uint32_t dprobs[3] = {1024, 1024, 1024};
  for (std::size_t i = 0; i < bits.size(); ++i) {
    std::uint32_t b = kinds[i] == 3 ? d.direct() : d.bit(dprobs[kinds[i]]);
    ASSERT_EQ(b, bits[i]) << i;
  }
  EXPECT_EQ(d.code, 0u);  // the flush leaves nothing undecided
}

// With a table size of 32, the cached price row for a pos state is rebuilt only after 32 encodes
// in that state, while price reads the live probabilities.
TEST(LengthEncoder, TablePricesRefreshAfterTableSizeUses) {
  sink out;
  lzma_output_buffer buffer;
  buffer.create(4096);
  buffer.init(out);
  lzma_range_encoder rc(buffer);
  rc.init();
  lzma_length_encoder lengths;
  lengths.init(4);
  lengths.set_table_size(32);
  for (std::uint32_t s = 0; s < 4; ++s) lengths.refresh_prices(s);
  const std::uint32_t initial = lengths.table_price(0, 0);
  EXPECT_EQ(initial, lengths.price(0, 0));
  // 31 encodes move the probabilities for state 0, so the live price drifts while the cached entry
  // stays put.
  for (int i = 0; i < 31; ++i) lengths.encode_and_update(rc, 0, 0);
  EXPECT_EQ(lengths.table_price(0, 0), initial);  // not yet
  EXPECT_NE(lengths.price(0, 0), initial);
  lengths.encode_and_update(rc, 0, 0);  // the 32nd
  EXPECT_EQ(lengths.table_price(0, 0), lengths.price(0, 0));
  EXPECT_EQ(lengths.table_price(0, 1), initial);  // other states keep theirs
  // After the refresh, every symbol of the state 0 row matches the live price.
  for (std::uint32_t sym = 0; sym < 32; ++sym)
    EXPECT_EQ(lengths.table_price(sym, 0), lengths.price(sym, 0)) << sym;
}

TEST(LiteralEncoder, PriceFollowsTheMatchedPath) {
  lzma_literal_encoder literals;
  literals.create(0, 3);
  literals.init();
  // Prices bytes against the coder for position 0 and previous byte 0.
  lzma_probability* coder = literals.coder(0, 0);
  // With fresh probabilities every bit costs one bit, matched or not.
  EXPECT_EQ(lzma_literal_encoder::price(coder, false, 0, 0x41), 8u * 64);
  EXPECT_EQ(lzma_literal_encoder::price(coder, true, 0x41, 0x41), 8u * 64);
  coder[0x100 + 0x100 + 1] = 100;  // first bit of a match byte with top bit 1
  // The matched path with match byte 0x80 reads the lowered probability, so its price moves; the
  // unmatched price below stays at 8 * 64.
  EXPECT_NE(lzma_literal_encoder::price(coder, true, 0x80, 0x80), 8u * 64);
  EXPECT_EQ(lzma_literal_encoder::price(coder, false, 0x80, 0x80), 8u * 64);
}

}  // namespace
