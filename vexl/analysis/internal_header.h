// Where the cartridge's own 32-byte header lies, after any interleave
// repair, and the size rule the loaders apply.
#pragma once

#include <cstdint>

#include "vexl/files/file_errors.h"

constexpr std::uint32_t lorom_header = 0x7FC0;
constexpr std::uint32_t hirom_header = 0xFFC0;
constexpr std::uint32_t exhirom_header = 0x40FFC0;

// file_errors::none when a file of this size can be a ROM image, else
// implausible_size. Installed as the loaders' size check.
file_errors rom_size_plausible(std::uint32_t size);

// Picks the header offset, re-ordering an interleaved image in place and
// setting interleave_kind. For a LoROM image stored as HiROM (kind 8) that
// was re-ordered, image_size and mbit_count are halved.
std::uint32_t choose_internal_header(unsigned char* image, std::uint32_t& image_size, std::uint32_t& mbit_count);
