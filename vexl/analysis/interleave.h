// Recognising images whose 32 KB banks a backup copier stored in another
// order, and putting the banks back into cartridge order in place.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint32_t bank_size = 0x8000;

// Bank tables: bank p of the result is bank t[p] of the image before.
using bank_table = std::vector<std::uint8_t>;
bank_table ufo_table(std::uint32_t mbits);        // 4M entries
bank_table odd_first_table(std::uint32_t mbits);  // 4M entries, the inverse of ufo_table
bank_table super_fx_table(std::uint32_t mbits);   // 4M entries, M = 8 or 16

// Re-orders the first n banks of the image as the table says (n at most 256).
void permute_banks(unsigned char* image, const bank_table& table, std::uint32_t n);

// Whether the 32 bytes at offset hold a checksum and its exact complement.
bool checksum_pair_valid(const unsigned char* image, std::uint32_t image_size, std::uint32_t offset);

// The three detections; each sets interleave_kind only when it recognises
// its layout. mbits is mbit_count and the image holds at least mbits
// megabits.
void swap_rom_halves(unsigned char* image, std::uint32_t image_size, std::uint32_t mbits);
void deinterleave_exhirom(unsigned char* image, std::uint32_t image_size, std::uint32_t mbits);
void deinterleave_rom(unsigned char* image, std::uint32_t image_size, std::uint32_t mbits);
