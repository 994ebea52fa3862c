// The coder's lookup tables. The slot tables are made by the compiler; the
// bit prices need the logarithm and are filled by static initialisation, so
// all three are ready before the program body runs.
#include <cmath>

#include "zrk/lzma_model.h"

namespace {

std::array<std::uint32_t, 512> make_bit_prices() {
  std::array<std::uint32_t, 512> table{};
  for (int i = 1; i < 511; ++i) {
    double bits = std::fabs(std::log(512.0) - std::log(double(i))) / std::log(2.0);
    table[i] = static_cast<std::uint32_t>((bits + 1.0 / 128.0) * 64.0);
  }
  return table;
}

constexpr std::array<unsigned char, 1024> make_slot_table() {
  std::array<unsigned char, 1024> table{};
  std::uint32_t d = 0;
  for (std::uint32_t slot = 0; slot < 20; ++slot)
    for (std::uint32_t k = 0; k < (1u << lzma_model::direct_bits(slot)); ++k)
      table[d++] = static_cast<unsigned char>(slot);
  return table;
}

constexpr std::array<std::uint32_t, lzma_model::max_distance_slots> make_slot_base() {
  std::array<std::uint32_t, lzma_model::max_distance_slots> table{};
  std::uint32_t base = 0;
  for (std::uint32_t slot = 0; slot < lzma_model::max_distance_slots; ++slot) {
    table[slot] = base;
    base += 1u << lzma_model::direct_bits(slot);
  }
  return table;
}

}  // namespace

const std::array<std::uint32_t, 512> bit_price_table = make_bit_prices();
constexpr std::array<unsigned char, 1024> distance_slot_table = make_slot_table();
constexpr std::array<std::uint32_t, lzma_model::max_distance_slots> distance_slot_base = make_slot_base();
