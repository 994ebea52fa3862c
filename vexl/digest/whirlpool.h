// Whirlpool, final version (ISO/IEC 10118-3:2004), one-shot and incremental.
#pragma once

#include <cstddef>
#include <cstdint>

struct whirlpool_context {
  std::uint64_t state[8];
  std::uint64_t length;  // bytes; the 256-bit length field is filled from it
  std::size_t fill;
  unsigned char buffer[64];
};

void whirlpool_begin(whirlpool_context& context);
void whirlpool_add(whirlpool_context& context, const unsigned char* data, std::size_t length);
void whirlpool_finish(whirlpool_context& context, unsigned char out[64]);

void whirlpool_digest(unsigned char* out, const unsigned char* data, std::uint32_t length);
