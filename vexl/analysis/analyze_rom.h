// The analysis road of one loaded file: copier header, layout and
// interleave, checksum and CRC-32, digests, database match, repair, the
// report, and the header and name changes the options ask for.
#pragma once

#include "vexl/analysis/analysis_results.h"
#include "vexl/files/rom_file.h"

// Analyses the image at file.data (file.size bytes, copier header
// included) in place and sets the per-file results. When the answer is
// analysis_write_back, file.size is the length to write from file.data.
// Growing the image (a copier header put in front, a repair) stays within
// load_buffer.capacity when file.data is load_buffer.data, and within
// file.size otherwise.
analysis_result analyze_rom(rom_file& file);
