// Constants and start-up tables of the LZMA bit stream shared by the encoder
// and the decoder.
#pragma once

#include <array>
#include <cstdint>

namespace lzma_model {

constexpr std::uint32_t states = 12;
constexpr std::uint32_t max_position_states = 16;  // 2^pb with pb up to 4
constexpr std::uint32_t repeat_distances = 4;
constexpr std::uint32_t min_match = 2;
constexpr std::uint32_t max_match = 273;
constexpr std::uint32_t length_symbols = max_match - min_match + 1;  // 272
constexpr std::uint32_t length_classes = 4;
constexpr std::uint32_t slot_bits = 6;
constexpr std::uint32_t first_tree_slot = 4;   // slots 4-13 code their low bits with a reverse tree
constexpr std::uint32_t first_align_slot = 14; // from here: direct bits and 4 align bits
constexpr std::uint32_t align_bits = 4;
constexpr std::uint32_t tree_slots = first_align_slot - first_tree_slot;  // 10
constexpr std::uint32_t align_table_size = 1u << align_bits;  // 16
constexpr std::uint32_t align_mask = align_table_size - 1;
// Distances below this take no direct bits (their slot is below
// first_align_slot): the encoder prices each of them from a table.
constexpr std::uint32_t full_distances = 1u << (first_align_slot / 2);  // 128
constexpr std::uint32_t literal_coder_size = 0x300;

// 11-bit probabilities of a 0 bit, adapted by 1/32 of the distance to the end.
constexpr std::uint32_t probability_bits = 11;
constexpr std::uint32_t probability_one = 1u << probability_bits;
constexpr std::uint32_t probability_half = probability_one / 2;
constexpr std::uint32_t move_bits = 5;
constexpr std::uint32_t range_top = 1u << 24;

// The properties header in front of every stream (the lc/lp/pb byte, then
// the dictionary size), and the one byte the system writes: lc 3, lp 0, pb 2.
constexpr std::uint32_t properties_size = 5;
constexpr unsigned char default_properties_byte = (2 * 5 + 0) * 9 + 3;
// The largest dictionary the coder takes, and the distance slots needed to
// reach across it (two per power of two).
constexpr std::uint32_t max_dictionary_bits = 28;
constexpr std::uint32_t max_coder_dictionary = 1u << max_dictionary_bits;
constexpr std::uint32_t max_distance_slots = 2 * max_dictionary_bits;  // 56

// State after each kind of item; states below 7 follow a literal.
inline std::uint32_t after_literal(std::uint32_t s) { return s < 4 ? 0 : (s < 10 ? s - 3 : s - 6); }
inline std::uint32_t after_match(std::uint32_t s) { return s < 7 ? 7 : 10; }
inline std::uint32_t after_repeat(std::uint32_t s) { return s < 7 ? 8 : 11; }
inline std::uint32_t after_short_repeat(std::uint32_t s) { return s < 7 ? 9 : 11; }
inline bool literal_state(std::uint32_t s) { return s < 7; }

constexpr std::uint32_t direct_bits(std::uint32_t slot) { return slot < 4 ? 0 : (slot >> 1) - 1; }

}  // namespace lzma_model

// Price of a bit in 1/64 bit, indexed by the probability of that bit >> 2.
// Filled during start-up from the logarithm formula; read-only afterwards.
extern const std::array<std::uint32_t, 512> bit_price_table;
// Slot of each distance below 1024.
extern const std::array<unsigned char, 1024> distance_slot_table;
// Smallest distance of each slot the encoder uses.
extern const std::array<std::uint32_t, lzma_model::max_distance_slots> distance_slot_base;

// Price of coding bit b with probability p (of a 0).
inline std::uint32_t bit_price(std::uint32_t p, std::uint32_t b) {
  return bit_price_table[(((p - b) ^ (0u - b)) & (lzma_model::probability_one - 1)) >> 2];
}
inline std::uint32_t bit_price_0(std::uint32_t p) { return bit_price_table[p >> 2]; }
inline std::uint32_t bit_price_1(std::uint32_t p) {
  return bit_price_table[(lzma_model::probability_one - p) >> 2];
}
