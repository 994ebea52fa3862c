// MD5 (RFC 1321), one-shot and incremental.
#pragma once

#include <cstddef>
#include <cstdint>

struct md5_context {
  std::uint32_t state[4];
  std::uint64_t length;  // bytes added so far
  std::size_t fill;      // bytes waiting in buffer
  unsigned char buffer[64];
};

void md5_begin(md5_context& context);
void md5_add(md5_context& context, const unsigned char* data, std::size_t length);
// Writes the 16 digest bytes and clears the context.
void md5_finish(md5_context& context, unsigned char out[16]);

// The digest as the database keeps it: out[0] is digest bytes 0-7 read most
// significant first, out[1] bytes 8-15.
void md5_digest(const unsigned char* data, std::uint32_t length, std::uint64_t out[2]);
