/*
 * Defines the per-file analysis results with their starting values: SFC format, no interleave, the
 * "Normal" type text and no database match.
 */
#include "vexl/analysis/analysis_results.h"

#include "vexl/driver/format_extension.h"

std::uint8_t rom_format_code = format_sfc;
std::uint8_t loaded_format_code = format_sfc;
std::uint32_t interleave_kind = 0;
const char* rom_chip_text = "Normal";
std::uint32_t current_rom_index = 0;
std::uint32_t loaded_rom_index = 0;
sort_key_texts sort_key_values;
