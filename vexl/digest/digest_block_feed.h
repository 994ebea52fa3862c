// Block buffering shared by the digest contexts: whole blocks go straight
// from the caller's data to the compression function, only a tail is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace digest_detail {

// compress(pointer, block count) consumes whole blocks.
template <std::size_t block_size, typename Compress>
void feed_blocks(unsigned char* buffer, std::size_t& fill, const unsigned char* data, std::size_t length,
                 Compress&& compress) {
  if (length == 0) return;
  if (fill > 0) {
    std::size_t take = block_size - fill;
    if (take > length) take = length;
    std::memcpy(buffer + fill, data, take);
    fill += take;
    data += take;
    length -= take;
    if (fill < block_size) return;
    compress(buffer, 1);
    fill = 0;
  }
  std::size_t blocks = length / block_size;
  if (blocks > 0) {
    compress(data, blocks);
    data += blocks * block_size;
    length -= blocks * block_size;
  }
  if (length > 0) {
    std::memcpy(buffer, data, length);
    fill = length;
  }
}

inline std::uint32_t rotl32(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
inline std::uint32_t rotr32(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }
inline std::uint64_t rotr64(std::uint64_t v, int n) { return (v >> n) | (v << (64 - n)); }

}  // namespace digest_detail
