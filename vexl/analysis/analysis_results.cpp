#include "vexl/analysis/analysis_results.h"

std::uint8_t rom_format_code = 5;
std::uint32_t interleave_kind = 0;
const char* rom_chip_text = "Normal";
