// Fixed-width upper-case hexadecimal texts without prefix. Each width has a
// ring of its own so that one message can hold several texts: a text stays
// valid while at most 8 further 8-digit, 16 further 4-digit or 26 further
// 2-digit texts of the same ring have been made.
#pragma once

#include <cstdint>

const char* hex_text_32(std::uint32_t value, int digits);
const char* hex_text_16(std::uint16_t value, int digits);
const char* hex_text_8(std::uint8_t value, int digits);
