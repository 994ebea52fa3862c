// The system's own 32-byte block inside a 512-byte copier header: layout,
// country, internal name and checksum, controller ports, guarded by a sum
// byte and its complement.
#pragma once

#include <cstdint>

namespace vexl_header {

constexpr std::uint32_t offset = 0x1D0;  // inside the copier header
constexpr std::uint32_t size = 32;

// Field offsets inside the block.
constexpr std::uint32_t layout_country = 0x00;  // high nibble layout 1..3, low nibble country
constexpr std::uint32_t internal_name = 0x01;   // 21 bytes
constexpr std::uint32_t internal_checksum = 0x16;
constexpr std::uint32_t magic = 0x18;  // "VEXL"
constexpr std::uint32_t version = 0x1C;
constexpr std::uint32_t ports = 0x1D;  // port 1 high nibble, port 2 low nibble
constexpr std::uint32_t sum = 0x1E;
constexpr std::uint32_t sum_complement = 0x1F;

constexpr std::uint8_t current_version = 22;  // shown as 2.2

}  // namespace vexl_header

// Whether the copier header carries a valid block. When it does, the kind
// text becomes "VEXL" (for an unknown kind) or "<kind> + VEXL". A rejected
// block changes nothing.
bool check_vexl_header(const unsigned char* copier_header, const char*& header_kind_text);

// Puts the block's name, and unless the type text is exactly "BS" its
// country and checksum (with the complement), back into the internal header.
void restore_from_vexl_header(const unsigned char* copier_header, unsigned char* image, std::uint32_t image_size,
                              std::uint32_t header_offset, const char* chip_text);

// Writes the 32 bytes from the internal header and the matched record's
// controller codes.
void fill_vexl_header(unsigned char* copier_header, const unsigned char* image, std::uint32_t image_size,
                      std::uint32_t header_offset, const char* chip_text, std::uint8_t port1, std::uint8_t port2);
