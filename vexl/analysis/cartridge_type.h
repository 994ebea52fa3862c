// The cartridge type text from the internal header's type and map bytes.
#pragma once

#include <cstdint>

// Sets and returns rom_chip_text; sets rom_format_code to format_bs for a BS
// add-on cart and to format_st for a Sufami Turbo cart.
const char* cartridge_type_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                                std::uint32_t mbit_count);
