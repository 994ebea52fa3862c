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

inline std::uint32_t load_le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint32_t load_be32(const unsigned char* p) {
  return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}
inline std::uint64_t load_le64(const unsigned char* p) {
  return std::uint64_t(load_le32(p)) | std::uint64_t(load_le32(p + 4)) << 32;
}
inline std::uint64_t load_be64(const unsigned char* p) {
  return std::uint64_t(load_be32(p)) << 32 | std::uint64_t(load_be32(p + 4));
}
inline void store_le32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void store_be32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
inline void store_le64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void store_be64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}
inline std::uint32_t rotl32(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
inline std::uint32_t rotr32(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }
inline std::uint64_t rotr64(std::uint64_t v, int n) { return (v >> n) | (v << (64 - n)); }

}  // namespace digest_detail
