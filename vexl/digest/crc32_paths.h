// The two ways the CRC-32 routines run the register over a buffer: the
// slicing-by-8 table path, which works everywhere, and a carry-less multiply
// folding path for x86 processors that have PCLMULQDQ. Both give the same
// register; the public routines in crc32.h pick one. Kept apart so that tests
// can hold each path against zlib whatever the processor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crc32_paths {

// Runs the register over the data; when sum is not null, adds every byte to it.
std::uint32_t table_register(const unsigned char* data, std::size_t length, std::uint32_t reg,
                             std::uint32_t* sum);

// True when this processor can run the folding path.
bool folding_available();

// Same contract as table_register; only to be called when folding_available().
std::uint32_t folding_register(const unsigned char* data, std::size_t length, std::uint32_t reg,
                               std::uint32_t* sum);

}  // namespace crc32_paths
