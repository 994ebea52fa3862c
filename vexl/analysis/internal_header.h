// Where the cartridge's own 32-byte header lies, after any interleave
// repair, and the size rule the loaders apply.
#pragma once

#include <cstdint>

#include "vexl/files/file_errors.h"

constexpr std::uint32_t lorom_header = 0x7FC0;
constexpr std::uint32_t hirom_header = 0xFFC0;
constexpr std::uint32_t exhirom_header = 0x40FFC0;

// Field offsets inside the 32-byte internal header. The extended header
// (maker and game code) lies in the 16 bytes before it.
namespace internal_header {

constexpr std::uint32_t size = 32;
constexpr std::uint32_t name = 0x00;  // name_length bytes
constexpr std::uint32_t name_length = 21;
constexpr std::uint32_t map = 0x15;        // bit 4 set: FastROM
constexpr std::uint32_t type = 0x16;       // coprocessor and battery
constexpr std::uint32_t rom_size = 0x17;   // 1024 << value bytes
constexpr std::uint32_t sram_size = 0x18;  // 8 << value kilobits; a BS cart's speed bit
constexpr std::uint32_t country = 0x19;
constexpr std::uint32_t licensee = 0x1A;  // extended_licensee: the extended header is there
constexpr std::uint32_t revision = 0x1B;  // high nibble major - 1, low nibble minor
constexpr std::uint32_t complement = 0x1C;  // 16 bits, little-endian
constexpr std::uint32_t checksum = 0x1E;    // 16 bits, little-endian

constexpr std::uint8_t extended_licensee = 0x33;

}  // namespace internal_header

// file_errors::none when a file of this size can be a ROM image, else
// implausible_size. Installed as the loaders' size check.
file_errors rom_size_plausible(std::uint32_t size);

// Picks the header offset, re-ordering an interleaved image in place and
// setting interleave_kind. For a LoROM image stored as HiROM (kind 8) that
// was re-ordered, image_size and mbit_count are halved.
std::uint32_t choose_internal_header(unsigned char* image, std::uint32_t& image_size, std::uint32_t& mbit_count);
