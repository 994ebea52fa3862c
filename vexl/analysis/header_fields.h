// The internal header's fields as the report and the sort keys show them.
#pragma once

#include <cstdint>
#include <string>

// The 21-byte cartridge name, printable; with -sjis or -utf8 a Japanese
// name (country 0, or a "BS" cart) keeps its half-width katakana. Static
// text, valid until the next call.
const char* internal_name_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                               const char* chip_text);

// "N Mb", or "N Kb" for an image under one megabit.
std::string rom_size_text(std::uint32_t image_size, std::uint32_t mbit_count);

// "Lo", "Hi" or "Extended Hi".
const char* bank_text(std::uint32_t header_offset);

const char* video_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                       const char* chip_text);
const char* country_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                         const char* chip_text);
const char* rom_speed_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                           const char* chip_text);

// The publisher from the maker code, as company_name gives it, read from a
// copy of the header so that a short image is never read past its end.
const char* company_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset);

// SRAM size in kilobits.
std::uint32_t sram_kbit(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                        const char* chip_text);

// The extended header's four-byte game code, or the empty text. Static
// text, valid until the next call.
const char* game_code_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset);

// "major.minor" of a revision byte: high nibble + 1, low nibble; "1.0" for
// 0 or a nibble above 9. Static text, valid until the next call.
const char* revision_text_of(std::uint8_t revision);

// "Good 0x...." or "Bad 0x.... != 0x....", after "Corrupt, " when the
// checksum and its complement do not match.
std::string checksum_text(std::uint16_t computed, std::uint16_t stored, bool pair_valid);

// The stored checksum of the header at header_offset.
std::uint16_t stored_checksum(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset);
