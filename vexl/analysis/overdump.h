// Overdumps: images longer than their cartridge, whose end holds mirrored
// copies, filler or repeated blocks. -findover measures and notes the
// excess, -trim cuts it, -safetrim cuts it only when the shorter image is a
// known dump.
#pragma once

#include <cstdint>

// Bytes at the end of the image (size bytes, internal header at
// header_offset) that look superfluous; 0 when none. Never more than cuts
// the image down to one unit (32 KB for a LoROM header, else 64 KB), and
// never below its own internal header.
std::uint32_t detect_overdump(const unsigned char* image, std::uint32_t size, std::uint32_t header_offset);

// The note on info_stream for an excess (nothing for 0): a trim notice with
// options.trim, else a hint to use -trim.
void report_overdump(std::uint32_t excess);

// The overdump step of the analysis, for the image as analysed: checks a BS
// cart's size, or measures the excess, keeps it under -safetrim only when
// the shortened image is in the database, cuts image_size by it under -trim
// and writes the note. An image that matched a database record is a known
// good dump and is left alone. Returns the excess (0 for BS carts).
std::uint32_t overdump_step(const unsigned char* image, std::uint32_t& image_size, std::uint32_t header_offset,
                            const char* chip_text);
