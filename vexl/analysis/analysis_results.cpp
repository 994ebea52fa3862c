#include "vexl/analysis/analysis_results.h"

std::uint8_t rom_format_code = 5;
std::uint32_t interleave_kind = 0;
const char* rom_chip_text = "Normal";
std::uint32_t current_rom_index = 0;
sort_key_texts sort_key_values;
