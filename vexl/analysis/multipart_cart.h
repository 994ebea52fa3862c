// -split: three known dumps hold more than one program in one file (the
// Sufami Turbo base cassette with the games in its slots, and two carts with
// their BS data packs). They are recognised and written as separate parts.
#pragma once

#include <cstdint>

// Recognises the image (offsets after the copier header, before any
// interleave repair) by internal name, size and the CRC-32 of its fixed
// part. When it is one of the three: writes the fixed part as a zip archive
// of its own into split_dir, writes each further part the database knows,
// sets current_rom_index to the slot of the last further part looked up, and
// returns true. Otherwise touches nothing and returns false.
bool split_special_cart(unsigned char* image, std::uint32_t image_size, std::uint32_t mbit_count);
