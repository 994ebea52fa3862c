// Fixed-width upper-case hexadecimal texts without prefix. Each width has a
// ring of its own so that one message can hold several texts: a text stays
// valid while at most 8 further 8-digit, 16 further 4-digit or 26 further
// 2-digit texts of the same ring have been made.
#pragma once

#include <cstdint>

// The upper-case hexadecimal digit of the low four bits of value.
inline char hex_digit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

// The same in lower case: bit 5 lowers a letter and leaves a digit as it is.
inline char hex_digit_lower(unsigned value) { return static_cast<char>(hex_digit(value) | 0x20); }

const char* hex_text_32(std::uint32_t value, int digits);
const char* hex_text_16(std::uint16_t value, int digits);
const char* hex_text_8(std::uint8_t value, int digits);
