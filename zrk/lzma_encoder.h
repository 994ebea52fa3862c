// LZMA encoder: lc 3, lp 0, pb 2, the system's 5-byte properties header, no
// end marker. Algorithm 0 parses greedily with one position of look-ahead;
// 1 and 2 search the cheapest coding of up to 4095 bytes ahead (2 also
// tries a match, a literal and a repeat in one step).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "zrk/lzma_range_encoder.h"
#include "zrk/match_finder.h"
#include "zrk/sequential_stream.h"

struct lzma_optimum_entry {
  std::uint32_t state;
  bool literal_before;
  bool two_steps_before;
  std::uint32_t previous_offset2;
  std::uint32_t back2;
  std::uint32_t price;
  std::uint32_t previous_offset;
  std::uint32_t back;
  std::uint32_t repeats[lzma_model::repeat_distances];
};

class lzma_encoder {
 public:
  lzma_encoder();
  ~lzma_encoder();
  lzma_encoder(const lzma_encoder&) = delete;
  lzma_encoder& operator=(const lzma_encoder&) = delete;

  // Each returns none, or bad_value for a value out of range.
  lzma_error set_algorithm(unsigned algorithm);
  lzma_error set_fast_bytes(unsigned fast_bytes);
  lzma_error set_dictionary_size(unsigned dictionary);

  // The 5-byte header: none, stream_failed or short_write.
  lzma_error write_properties(ISequentialOutStream& out);

  // Codes everything the input delivers (in_size is not used). Returns
  // none; block_too_large or no_memory when the match finder cannot be
  // made; stream_failed; short_write; or unexpected.
  lzma_error code(ISequentialInStream& in, ISequentialOutStream& out, const std::uint64_t* in_size);

  std::uint32_t distance_table_size() const { return distance_table_entries; }
  // The embedded match finder, for tests of its reuse and rebasing.
  NBT2::CMatchFinderBinTree& match_finder() { return finder; }

 private:
  static constexpr std::uint32_t optimum_size = 4096;
  static constexpr std::uint32_t infinite_price = 0xFFFFFFF;
  static constexpr std::uint32_t literal_back = 0xFFFFFFFF;
  // Distance prices follow the adapting probabilities every this many bytes.
  static constexpr std::uint32_t price_refill_interval = 512;
  // A two-byte match this far back or farther is never taken: it costs
  // about as much as two literals.
  static constexpr std::uint32_t far_pair_distance = 128;

  using item = std::pair<std::uint32_t, std::uint32_t>;  // (length, back)

  lzma_error code_all(ISequentialInStream& in, ISequentialOutStream& out);
  void init_probabilities();

  // Match finder driving.
  std::uint32_t read_matches();
  void skip(std::uint32_t count);
  std::uint32_t repeat_length(std::uint32_t distance) const;
  std::uint32_t coding_position() const { return finder.position - additional_offset; }
  const unsigned char* coding_data() const { return finder.at(coding_position()); }

  // Parsers.
  item fast_item();
  item next_item(std::uint32_t position);
  item reverse_path(std::uint32_t cur);

  // Item coders.
  void encode_literal(std::uint32_t position);
  void encode_repeat(std::uint32_t index, std::uint32_t length, std::uint32_t pos_state);
  void encode_match(std::uint32_t distance, std::uint32_t length, std::uint32_t pos_state);

  // Prices.
  void fill_distance_prices();
  void fill_align_prices();
  // Defined here: the parser's inner loops call these for every position.
  std::uint32_t short_repeat_price(std::uint32_t s, std::uint32_t pos_state) const {
    return bit_price_0(is_rep_g0[s]) + bit_price_0(is_rep0_long[s][pos_state]);
  }
  std::uint32_t pure_repeat_price(std::uint32_t index, std::uint32_t s,
                                  std::uint32_t pos_state) const {
    if (index == 0) return bit_price_0(is_rep_g0[s]) + bit_price_1(is_rep0_long[s][pos_state]);
    std::uint32_t price = bit_price_1(is_rep_g0[s]);
    if (index == 1) return price + bit_price_0(is_rep_g1[s]);
    return price + bit_price_1(is_rep_g1[s]) + bit_price(is_rep_g2[s], index - 2);
  }
  std::uint32_t repeat_price(std::uint32_t index, std::uint32_t length, std::uint32_t state,
                             std::uint32_t pos_state) const {
    return repeat_lengths.table_price(length - lzma_model::min_match, pos_state) +
           pure_repeat_price(index, state, pos_state);
  }
  std::uint32_t distance_length_price(std::uint32_t distance, std::uint32_t length,
                                      std::uint32_t pos_state) const;
  std::uint32_t distance_price(std::uint32_t distance, std::uint32_t length_class) const;
  std::uint32_t literal_price(std::uint32_t position, std::uint32_t previous, bool matched,
                              std::uint32_t match_byte, std::uint32_t byte) {
    return lzma_literal_encoder::price(literals.coder(position, previous), matched, match_byte,
                                       byte);
  }
  // The same, remembered for the rest of the parse when it does not depend
  // on the match byte (a plain literal, or one equal to its match byte).
  std::uint32_t parse_literal_price(std::uint32_t position, std::uint32_t previous, bool matched,
                                    std::uint32_t match_byte, std::uint32_t byte);
  void start_parse();

  // Coding state.
  std::uint32_t state = 0;
  std::uint32_t previous_byte = 0;
  bool previous_was_match = false;
  std::uint32_t repeats[lzma_model::repeat_distances] = {};

  std::unique_ptr<lzma_optimum_entry[]> optimum;
  std::uint32_t optimum_end_index = 0;
  std::uint32_t optimum_current_index = 0;

  NBT2::CMatchFinderBinTree finder;
  lzma_output_buffer output;
  lzma_range_encoder range_encoder;

  lzma_probability is_match[lzma_model::states][lzma_model::max_position_states];
  lzma_probability is_rep0_long[lzma_model::states][lzma_model::max_position_states];
  lzma_probability is_rep[lzma_model::states];
  lzma_probability is_rep_g0[lzma_model::states];
  lzma_probability is_rep_g1[lzma_model::states];
  lzma_probability is_rep_g2[lzma_model::states];
  lzma_bit_tree_encoder<lzma_model::slot_bits> slot_encoders[lzma_model::length_classes];
  std::unique_ptr<lzma_probability[]> distance_trees[lzma_model::tree_slots];
  std::unique_ptr<lzma_probability[]> align_tree;
  lzma_length_encoder match_lengths;
  lzma_length_encoder repeat_lengths;
  lzma_literal_encoder literals;

  std::uint32_t distances[lzma_model::max_match + 1];

  // Literal prices of the current parse: the probabilities stay fixed until
  // its items are coded. Each entry is (parse stamp << 16) | price.
  std::vector<std::uint32_t> literal_memo;
  std::uint32_t parse_stamp = 0;

  bool fast_mode = false;
  bool max_mode = false;
  std::uint32_t fast_bytes = 32;
  std::uint32_t longest_match_length = 0;
  bool longest_match_found = false;
  std::uint32_t additional_offset = 0;

  std::uint32_t slot_prices[lzma_model::length_classes][lzma_model::max_distance_slots];
  std::uint32_t distance_prices[lzma_model::length_classes][lzma_model::full_distances];
  std::uint32_t align_prices[lzma_model::align_table_size];
  // Reverse-tree price of the low bits of each distance below
  // full_distances, and what the coded matches changed since the distance
  // prices were last filled: only those parts are filled again (the rest
  // would come out the same).
  std::uint32_t low_bits_prices[lzma_model::full_distances];
  bool slot_coder_changed[lzma_model::length_classes] = {};
  bool distance_trees_changed = false;
  std::uint32_t align_countdown = 0;
  std::uint32_t distance_table_entries = 40;
  std::uint32_t last_price_refill = 0;

  std::uint32_t pb = 2;
  std::uint32_t pos_state_mask = 3;
  std::uint32_t lp = 0;
  std::uint32_t lc = 3;
  std::uint32_t dictionary_size = 0x100000;
  std::uint32_t finder_dictionary = 0xFFFFFFFF;
  std::uint32_t finder_fast_bytes = 0xFFFFFFFF;
};
