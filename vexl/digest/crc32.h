// CRC-32 (reflected polynomial 0xEDB88320, as zip, gzip and zlib use) and
// byte sums. One lookup table serves every routine. Every routine here takes
// and gives finished CRC-32 values, as zlib's crc32 does: 0 begins a new
// CRC, and a finished CRC passed back in continues it.
#pragma once

#include <cstdint>

// The byte-at-a-time table; entry 0 is 0 and all top bytes differ.
extern const std::uint32_t crc32_table[256];

// CRC-32 of the data following bytes whose CRC-32 is `crc` (0: none).
std::uint32_t crc32_of(const unsigned char* data, std::uint32_t length, std::uint32_t crc = 0);

// CRC-32 and 16-bit byte sum of a ROM image in one pass. `crc` holds the
// finished CRC-32 of the bytes that came before (0 to start a new CRC) and
// receives the CRC-32 including this call's data. Returns the sum of this
// call's bytes, kept to 16 bits. Lengths of 0 or above max_rom_size return 0
// and leave crc unchanged.
std::uint16_t crc32_and_sum(const unsigned char* data, std::uint32_t length, std::uint32_t& crc);

// The four bytes that, put after bytes whose CRC-32 is `crc`, make the
// CRC-32 `wanted`. Every pair of values has exactly one such four bytes.
void crc32_forge(std::uint32_t crc, std::uint32_t wanted, unsigned char out[4]);

// Sum of the bytes, wrapping modulo 2^32.
std::uint32_t byte_sum(const unsigned char* data, std::uint32_t length);
