// RIPEMD-160 (ISO/IEC 10118-3), one-shot and incremental.
#pragma once

#include <cstddef>
#include <cstdint>

struct ripemd160_context {
  std::uint32_t state[5];
  std::uint64_t length;
  std::size_t fill;
  unsigned char buffer[64];
};

void ripemd160_begin(ripemd160_context& context);
void ripemd160_add(ripemd160_context& context, const unsigned char* data, std::size_t length);
// Writes the 20 digest bytes and clears the context.
void ripemd160_finish(ripemd160_context& context, unsigned char out[20]);

void ripemd160_digest(unsigned char* out, const unsigned char* data, std::uint32_t length);
