// SHA-256 and SHA-512 (FIPS 180-2), sharing one context type that records
// which of the two it runs.
#pragma once

#include <cstddef>
#include <cstdint>

struct sha2_context {
  std::uint32_t digest_length;  // 32 or 64 bytes
  std::uint32_t state32[8];
  std::uint64_t state64[8];
  std::uint64_t length;  // bytes added so far
  std::size_t fill;
  unsigned char buffer[128];
};

// `digest_length` in bytes or bits: 32 or 256 starts SHA-256, 64 or 512
// starts SHA-512; returns 0. Any other length returns 1 and starts nothing.
int sha2_begin(sha2_context& context, unsigned digest_length);
void sha2_add(sha2_context& context, const unsigned char* data, std::size_t length);
// Writes context.digest_length bytes.
void sha2_finish(sha2_context& context, unsigned char* out);
// One call with the same length argument as sha2_begin; 1 when refused.
int sha2(unsigned char* out, const unsigned char* data, std::size_t length, unsigned digest_length);

void sha256_digest(unsigned char* out, const unsigned char* data, std::uint32_t length);
void sha512_digest(unsigned char* out, const unsigned char* data, std::uint32_t length);
