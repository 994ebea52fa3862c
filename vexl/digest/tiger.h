// Tiger as first published: 192 bits, three passes, message padded with
// 0x01. The result words are written least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

struct tiger_context {
  std::uint64_t state[3];
  std::uint64_t length;
  std::size_t fill;
  unsigned char buffer[64];
};

void tiger_begin(tiger_context& context);
void tiger_add(tiger_context& context, const unsigned char* data, std::size_t length);
void tiger_finish(tiger_context& context, unsigned char out[24]);

void tiger_digest(unsigned char* out, const unsigned char* data, std::uint32_t length);

// The four published S-boxes, 256 entries each.
extern const std::uint64_t tiger_sboxes[4][256];
