// SHA-1 (FIPS 180-2), one-shot and incremental.
#pragma once

#include <cstddef>
#include <cstdint>

struct sha1_context {
  std::uint32_t state[5];
  // Bytes added so far; finish multiplies it by 8.
  std::uint64_t length;
  // Bytes held in buffer awaiting a full 64-byte block.
  std::size_t fill;
  unsigned char buffer[64];
};

void sha1_begin(sha1_context& context);
void sha1_add(sha1_context& context, const unsigned char* data, std::size_t length);
// Writes 20 bytes; the context keeps its final state.
void sha1_finish(sha1_context& context, unsigned char out[20]);

void sha1_digest(unsigned char* out, const unsigned char* data, std::uint32_t length);
