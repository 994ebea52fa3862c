/*
 * Encodes an input stream as LZMA items, using a match finder and a range encoder that writes into
 * a buffered output. code_all resets the coder state and writes the first byte as a plain literal.
 * It then repeatedly takes a (length, back) item from fast_item or next_item, codes it as a
 * literal, repeat or match, and advances by its length. additional_offset counts the positions the
 * finder has read ahead of the coding position. Outside fast mode, distance and align price tables
 * are refilled from the adaptive probabilities at intervals. The properties header is written
 * separately by write_properties.
 */
#include "zrk/lzma_encoder.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "zrk/match_length.h"

using namespace lzma_model;

namespace {

// Slot of a distance as coded.
inline std::uint32_t slot_of(std::uint32_t d) {
  // The table covers distances below 1024. Larger distances are shifted down, and the slot is
  // raised by two per dropped bit, so 9 dropped bits add 18 and 18 dropped bits add 36.
  if (d < 1024) return distance_slot_table[d];
  if (d < (1u << 19)) return distance_slot_table[d >> 9] + 18u;
  return distance_slot_table[d >> 18] + 36u;
}

// The same slot, found through coarser steps for pricing.
inline std::uint32_t price_slot_of(std::uint32_t d) {
  // Called by distance_price for distances of full_distances and beyond; it uses coarser shifts
  // with the same two slots per dropped bit.
  if (d < (1u << 16)) return distance_slot_table[d >> 6] + 12u;
  if (d < (1u << 25)) return distance_slot_table[d >> 15] + 30u;
  return distance_slot_table[d >> 24] + 48u;
}

inline std::uint32_t length_class(std::uint32_t length) {
  // length - min_match, capped at length_classes - 1, so all long lengths share the last class.
  return std::min<std::uint32_t>(length - min_match, length_classes - 1);
}

}  // namespace

// range_encoder is bound to output in the initializer, and output gets a 0x100000-byte buffer; the
// tree tables are sized as in the decoder.
lzma_encoder::lzma_encoder()
    : optimum(new lzma_optimum_entry[optimum_size]), range_encoder(output) {
  output.create(0x100000);
  for (std::uint32_t i = 0; i < tree_slots; ++i)
    distance_trees[i].reset(new lzma_probability[std::size_t(1) << direct_bits(first_tree_slot + i)]);
  align_tree.reset(new lzma_probability[1u << align_bits]);
}

lzma_encoder::~lzma_encoder() = default;

lzma_error lzma_encoder::set_algorithm(unsigned algorithm) {
  // 0 selects fast_item, 2 sets max_mode, and 1 leaves both flags off.
  if (algorithm > 2) return lzma_error::bad_value;
  fast_mode = algorithm == 0;
  max_mode = algorithm == 2;
  return lzma_error::none;
}

lzma_error lzma_encoder::set_fast_bytes(unsigned n) {
  if (n < min_match || n > max_match) return lzma_error::bad_value;
  fast_bytes = n;
  return lzma_error::none;
}

lzma_error lzma_encoder::set_dictionary_size(unsigned d) {
  if (d > max_coder_dictionary) return lzma_error::bad_value;
  dictionary_size = d;
  std::uint32_t i = 0;
  while (i < max_dictionary_bits && d > (1u << i)) ++i;
  distance_table_entries = 2 * i;
  return lzma_error::none;
}

lzma_error lzma_encoder::write_properties(ISequentialOutStream& out) {
  // This is the inverse of the decoder's header byte: pb 2, lp 0 and lc 3 give (2 * 5 + 0) * 9 + 3
  // = 93.
  unsigned char byte = static_cast<unsigned char>((pb * 5 + lp) * 9 + lc);
  std::uint32_t taken = 0;
  if (out.write(&byte, 1, taken) != 0) return lzma_error::stream_failed;
  if (taken != 1) return lzma_error::short_write;
  unsigned char size[4] = {static_cast<unsigned char>(dictionary_size >> 24),
                           static_cast<unsigned char>(dictionary_size >> 16),
                           static_cast<unsigned char>(dictionary_size >> 8),
                           static_cast<unsigned char>(dictionary_size)};
  if (out.write(size, 4, taken) != 0) return lzma_error::stream_failed;
  if (taken != 4) return lzma_error::short_write;
  return lzma_error::none;
}

lzma_error lzma_encoder::code(ISequentialInStream& in, ISequentialOutStream& out,
                              const std::uint64_t* /*in_size*/) {
  try {
    return code_all(in, out);
  } catch (lzma_error error) {
    return error;
  } catch (...) {
    return lzma_error::unexpected;
  }
}

void lzma_encoder::init_probabilities() {
  auto fill = [](lzma_probability* p, std::size_t n) { std::fill_n(p, n, probability_half); };
  fill(&is_match[0][0], states * max_position_states);
  fill(&is_rep0_long[0][0], states * max_position_states);
  fill(is_rep, states);
  fill(is_rep_g0, states);
  fill(is_rep_g1, states);
  fill(is_rep_g2, states);
  for (auto& tree : slot_encoders) tree.init();
  for (std::uint32_t i = 0; i < tree_slots; ++i)
    fill(distance_trees[i].get(), std::size_t(1) << direct_bits(first_tree_slot + i));
  fill(align_tree.get(), 1u << align_bits);
  std::fill_n(slot_coder_changed, length_classes, true);
  distance_trees_changed = true;
  match_lengths.init(1u << pb);
  repeat_lengths.init(1u << pb);
  literals.init();
}

lzma_error lzma_encoder::code_all(ISequentialInStream& in, ISequentialOutStream& out) {
  // The finder, literal coders and literal_memo are rebuilt only when the dictionary or fast_bytes
  // differ from the last stream's. A failed create returns before the cached sizes update, so the
  // next call tries again.
  if (dictionary_size != finder_dictionary || fast_bytes != finder_fast_bytes) {
    lzma_error result = finder.create(dictionary_size, 4096, fast_bytes, max_match - fast_bytes);
    if (result != lzma_error::none) return result;
    finder_dictionary = dictionary_size;
    finder_fast_bytes = fast_bytes;
    literals.create(lp, lc);
    literal_memo.assign(std::size_t(literals.coder_count()) * 2 * 256, 0u);
    parse_stamp = 0;
  }

  // Per-stream state is reset on every call, with all repeat distances at zero as in the decoder.
  state = 0;
  previous_byte = 0;
  previous_was_match = false;
  std::fill_n(repeats, repeat_distances, 0u);
  lzma_error result = finder.init(in);
  if (result != lzma_error::none) return result;
  output.init(out);
  range_encoder.init();
  init_probabilities();
  optimum_end_index = optimum_current_index = 0;
  longest_match_found = false;
  additional_offset = 0;

  // For empty input only the range coder is flushed, so the stream carries no items.
  if (finder.available() == 0) return range_encoder.flush();

  if (!fast_mode) {
    fill_distance_prices();
    fill_align_prices();
    align_countdown = align_table_size;
    last_price_refill = 0;
  }
  match_lengths.set_table_size(fast_bytes);
  repeat_lengths.set_table_size(fast_bytes);
  // Length price tables are built for each of the 1 << pb position states before any item is
  // priced.
  for (std::uint32_t s = 0; s < (1u << pb); ++s) {
    match_lengths.refresh_prices(s);
    repeat_lengths.refresh_prices(s);
  }

  // The first byte can only be a plain literal.
  read_matches();
  std::uint32_t first = *coding_data();
  range_encoder.encode_bit(is_match[0][0], 0);
  lzma_literal_encoder::encode(range_encoder, literals.coder(0, 0), false, 0, first);
  state = 0;
  previous_byte = first;
  // read_matches has read exactly the first position; consuming it brings the coding position to
  // 1.
  assert(additional_offset == 1);
  --additional_offset;
  std::uint32_t position = 1;

  while (additional_offset != 0 || finder.position != finder.stream_position) {
    std::uint32_t pos_state = position & pos_state_mask;
    item next = fast_mode ? fast_item() : next_item(position);
    std::uint32_t length = next.first;
    std::uint32_t back = next.second;
    // back literal_back with length 1 is a literal. back below repeat_distances is a repeat index.
    // Any other back is a distance offset by repeat_distances.
    if (length == 1 && back == literal_back) {
      range_encoder.encode_bit(is_match[state][pos_state], 0);
      encode_literal(position);
      state = after_literal(state);
      previous_was_match = false;
    } else {
      range_encoder.encode_bit(is_match[state][pos_state], 1);
      if (back < repeat_distances)
        encode_repeat(back, length, pos_state);
      else
        encode_match(back - repeat_distances, length, pos_state);
      previous_was_match = true;
    }
    // The finder has already read every position the item covers.
    assert(length >= 1 && length <= additional_offset);
    // The item's last byte becomes the literal context for the next item.
    previous_byte = coding_data()[length - 1];
    additional_offset -= length;
    position += length;
    // Distance prices are refreshed every price_refill_interval coded bytes rather than after each
    // match.
    if (!fast_mode && position - last_price_refill >= price_refill_interval) {
      fill_distance_prices();
      last_price_refill = position;
    }
  }
  return range_encoder.flush();
}

void lzma_encoder::encode_literal(std::uint32_t position) {
  const unsigned char* data = coding_data();
  lzma_probability* coder = literals.coder(position, previous_byte);
  // After a match, the literal is coded against the byte rep0 back, the same byte the decoder uses
  // as its match byte.
  std::uint32_t match_byte = previous_was_match ? data[-std::ptrdiff_t(repeats[0]) - 1] : 0;
  lzma_literal_encoder::encode(range_encoder, coder, previous_was_match, match_byte, data[0]);
}

void lzma_encoder::encode_repeat(std::uint32_t index, std::uint32_t length,
                                 std::uint32_t pos_state) {
  range_encoder.encode_bit(is_rep[state], 1);
  // Index 0 with length 1 is the single-byte repeat (is_rep0_long 0); every other case codes a
  // length below.
  if (index == 0) {
    range_encoder.encode_bit(is_rep_g0[state], 0);
    range_encoder.encode_bit(is_rep0_long[state][pos_state], length == 1 ? 0 : 1);
  } else {
    range_encoder.encode_bit(is_rep_g0[state], 1);
    if (index == 1) {
      range_encoder.encode_bit(is_rep_g1[state], 0);
    } else {
      range_encoder.encode_bit(is_rep_g1[state], 1);
      // For index 2 or 3 the coded bit is index - 2.
      range_encoder.encode_bit(is_rep_g2[state], index - 2);
    }
    // The used distance moves to the front, so repeats 10 20 30 40 with index 2 become 30 10 20
    // 40.
    std::uint32_t distance = repeats[index];
    for (std::uint32_t i = index; i != 0; --i) repeats[i] = repeats[i - 1];
    repeats[0] = distance;
  }
  if (length == 1) {
    state = after_short_repeat(state);
  } else {
    repeat_lengths.encode_and_update(range_encoder, length - min_match, pos_state);
    state = after_repeat(state);
  }
}

void lzma_encoder::encode_match(std::uint32_t distance, std::uint32_t length,
                                std::uint32_t pos_state) {
  range_encoder.encode_bit(is_rep[state], 0);
  state = after_match(state);
  match_lengths.encode_and_update(range_encoder, length - min_match, pos_state);
  // Slots below first_tree_slot are the distance itself; larger slots are followed by the bits of
  // distance minus the slot base.
  std::uint32_t slot = slot_of(distance);
  slot_encoders[length_class(length)].encode(range_encoder, slot);
  slot_coder_changed[length_class(length)] = true;
  if (slot >= first_tree_slot) {
    std::uint32_t bits = direct_bits(slot);
    std::uint32_t reduced = distance - distance_slot_base[slot];
    if (slot < first_align_slot) {
      distance_trees_changed = true;
      reverse_tree_encode(distance_trees[slot - first_tree_slot].get(), bits, range_encoder,
                          reduced);
    } else {
      // Align slots code all but the low align_bits as direct bits and the low bits through the
      // align tree. Align prices are refilled after align_table_size such matches.
      range_encoder.encode_direct_bits(reduced >> align_bits, bits - align_bits);
      reverse_tree_encode(align_tree.get(), align_bits, range_encoder, reduced & align_mask);
      if (!fast_mode && --align_countdown == 0) {
        fill_align_prices();
        align_countdown = align_table_size;
      }
    }
  }
  // A new match shifts every repeat back, dropping the last one, and takes the front.
  for (std::uint32_t i = repeat_distances - 1; i != 0; --i) repeats[i] = repeats[i - 1];
  repeats[0] = distance;
}

void lzma_encoder::fill_distance_prices() {
  if (distance_trees_changed) {
    // low_bits_prices depend only on the distance trees, so they are recomputed only when a tree
    // was used since the last fill.
    for (std::uint32_t d = 0; d < full_distances; ++d) {
      std::uint32_t slot = distance_slot_table[d];
      low_bits_prices[d] =
          slot < first_tree_slot
              ? 0
              : reverse_tree_price(distance_trees[slot - first_tree_slot].get(), direct_bits(slot),
                                   d - distance_slot_base[slot]);
    }
  }
  for (std::uint32_t c = 0; c < length_classes; ++c) {
    if (slot_coder_changed[c]) {
      for (std::uint32_t slot = 0; slot < distance_table_entries; ++slot) {
        std::uint32_t price = slot_encoders[c].price(slot);
        // Slots coded with direct bits add the fixed cost of those bits, 64 price units each, to
        // the tree price.
        if (slot >= first_align_slot) price += (direct_bits(slot) - align_bits) << 6;
        slot_prices[c][slot] = price;
      }
    }
    // distance_prices combine slot and low-bit prices for each small distance, so they follow a
    // change to either.
    if (slot_coder_changed[c] || distance_trees_changed) {
      for (std::uint32_t d = 0; d < full_distances; ++d)
        distance_prices[c][d] = slot_prices[c][distance_slot_table[d]] + low_bits_prices[d];
    }
    slot_coder_changed[c] = false;
  }
  distance_trees_changed = false;
}

void lzma_encoder::fill_align_prices() {
  for (std::uint32_t i = 0; i < align_table_size; ++i)
    align_prices[i] = reverse_tree_price(align_tree.get(), align_bits, i);
}

std::uint32_t lzma_encoder::distance_price(std::uint32_t distance,
                                           std::uint32_t length_class_index) const {
  // Larger distances add the align price of their low bits to the slot price, which already
  // includes the direct bits.
  if (distance < full_distances) return distance_prices[length_class_index][distance];
  return slot_prices[length_class_index][price_slot_of(distance)] + align_prices[distance & align_mask];
}

std::uint32_t lzma_encoder::distance_length_price(std::uint32_t distance, std::uint32_t length,
                                                  std::uint32_t pos_state) const {
  // A length-2 match at far_pair_distance or beyond is priced as infinite, the same cut fast_item
  // applies.
  if (length == 2 && distance >= far_pair_distance) return infinite_price;
  return distance_price(distance, length_class(length)) +
         match_lengths.table_price(length - min_match, pos_state);
}

std::uint32_t lzma_encoder::read_matches() {
  std::uint32_t length = finder.find_matches(distances);
  // The finder stops at fast_bytes. When it reaches that length, the match is extended up to
  // max_match or the available bytes, using the distance stored for that length.
  if (length == fast_bytes && length != 0) {
    const unsigned char* data = finder.at(finder.position);
    std::uint32_t limit = std::min<std::uint32_t>(max_match, finder.available());
    // The distance may exceed the length: step back in a signed type.
    const unsigned char* earlier = data - (std::ptrdiff_t(distances[length]) + 1);
    length = match_length(data, earlier, length, limit);
  }
  // Each call consumes one finder position and adds one to the read-ahead count.
  ++additional_offset;
  finder.advance();
  return length;
}

void lzma_encoder::skip(std::uint32_t count) {
  for (; count != 0; --count) {
    // Skipped positions are entered in the finder without a search, yet they count as read ahead
    // just as in read_matches.
    finder.skip_position();
    ++additional_offset;
    finder.advance();
  }
}

std::uint32_t lzma_encoder::repeat_length(std::uint32_t distance) const {
  std::uint32_t p = coding_position();
  const unsigned char* data = finder.at(p);
  // The comparison runs no further than the bytes already read from the stream.
  std::uint32_t limit = std::min<std::uint32_t>(max_match, finder.stream_position - p);
  return match_length(data, data - (std::ptrdiff_t(distance) + 1), 0, limit);
}

lzma_encoder::item lzma_encoder::fast_item() {
  std::uint32_t main_length;
  // A match found during the previous call's look-ahead is reused. Its position is already counted
  // in additional_offset, and distances still hold its results.
  if (longest_match_found) {
    main_length = longest_match_length;
    longest_match_found = false;
  } else {
    main_length = read_matches();
  }

  std::uint32_t repeat_lengths_found[repeat_distances];
  std::uint32_t best = 0;
  for (std::uint32_t i = 0; i < repeat_distances; ++i) {
    repeat_lengths_found[i] = repeat_length(repeats[i]);
    if (repeat_lengths_found[i] > repeat_lengths_found[best]) best = i;
  }
  std::uint32_t best_length = repeat_lengths_found[best];
  if (best_length >= fast_bytes) {
    // One position of the item is already read, so skip covers the rest.
    skip(best_length - 1);
    return {best_length, best};
  }
  if (main_length >= fast_bytes) {
    skip(main_length - 1);
    // The length may have been extended past fast_bytes, but the distances array is indexed only
    // up to fast_bytes.
    return {main_length, distances[fast_bytes] + repeat_distances};
  }

  // A slightly shorter match at a far smaller distance is usually cheaper.
  auto much_closer = [](std::uint32_t small, std::uint32_t big) {
    return small < (1u << 25) && small * 128 <= big;
  };
  // With distances[2] 500 and distances[3] 100000, 500 * 128 = 64000 <= 100000, so main_length
  // drops to 2.
  while (main_length > 2 && much_closer(distances[main_length - 1], distances[main_length]))
    --main_length;
  if (main_length == 2 && distances[2] >= far_pair_distance) main_length = 1;
  std::uint32_t main_distance = distances[main_length];

  // A repeat wins when it is at most one byte shorter, or two shorter against a distance over
  // 4096. best_length 3 against main_length 5 at distance 10000 picks the repeat.
  if (best_length >= 2 &&
      (best_length + 1 >= main_length || (best_length + 2 >= main_length && main_distance > 4096))) {
    skip(best_length - 1);
    return {best_length, best};
  }
  if (main_length < 2) return {1, literal_back};

  // One position of look-ahead: a literal now may buy a better match next.
  std::uint32_t next_length = read_matches();
  if (next_length >= 2 &&
      ((next_length >= main_length && distances[main_length] < main_distance) ||
       (next_length == main_length + 1 && !much_closer(main_distance, distances[next_length])) ||
       next_length > main_length + 1 ||
       (next_length + 1 >= main_length && main_length >= 3 &&
        much_closer(distances[main_length - 1], main_distance)))) {
    longest_match_length = next_length;
    longest_match_found = true;
    return {1, literal_back};
  }
  // Repeat lengths at the next position (the coding position is still here).
  const unsigned char* data = coding_data() + 1;
  std::uint32_t limit =
      std::min<std::uint32_t>(max_match, finder.stream_position - coding_position() - 1);
  // A repeat nearly as long one byte later also favours emitting a literal now.
  for (std::uint32_t i = 0; i < repeat_distances; ++i) {
    std::uint32_t length = match_length(data, data - (std::ptrdiff_t(repeats[i]) + 1), 0, limit);
    if (length >= 2 && length + 1 >= main_length) {
      longest_match_length = next_length;
      longest_match_found = true;
      return {1, literal_back};
    }
  }
  // Two positions were already read, so skipping main_length - 2 leaves additional_offset equal to
  // the item's length.
  skip(main_length - 2);
  return {main_length, main_distance + repeat_distances};
}
