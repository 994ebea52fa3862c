// Per-file results of the analysis that outlive the call: the pipeline, the
// renaming and the sorting read them after it returns. Overwritten for each
// file.
#pragma once

#include <cstdint>

// Selects a re-saved file's extension: 0 MGD, 1 SMC, 2 SWC, 3 FIG, 4 GD3,
// 5 SFC, 6 UFO, 7 ST, 8 BS, 9 ZRK, 10 bz2, 11 gz, 12 ZIP.
extern std::uint8_t rom_format_code;

// The interleaved layout found and repaired (0 none ... 8), named by
// interleave_names.
extern std::uint32_t interleave_kind;

// The cartridge type text of the current image.
extern const char* rom_chip_text;
