// Data sets and helpers shared by the LZMA tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzma_test {

using bytes = std::vector<unsigned char>;

bytes random_bytes(std::size_t n, std::uint32_t seed);
bytes text_bytes(std::size_t n, std::uint32_t seed);
// A few random blocks repeated with small changes.
bytes repetitive_bytes(std::size_t n, std::uint32_t seed);
// A cartridge-like image: code, tile graphics, text, sample data, pointer
// tables and padding in 32 KB banks.
bytes rom_like_image(std::size_t n, std::uint32_t seed);

// The cartridge images (*.sfc) of a folder in name order, one after another,
// then padded with 0xFF (repeat false) or repeated (repeat true) to n bytes;
// empty when the folder holds none.
bytes rom_fixture_set(const std::string& folder, std::size_t n, bool repeat);

// The level table of the ZRK format: algorithm, dictionary, fast bytes.
struct level_settings {
  std::uint32_t algorithm;
  std::uint32_t dictionary;
  std::uint32_t fast_bytes;
};
extern const level_settings levels[4];

// Our stream (5-byte header, big-endian dictionary) as a .lzma file with the
// known size, which liblzma's "alone" decoder reads.
bytes to_alone_format(const bytes& ours, std::uint64_t size);
// A .lzma file (13-byte header) as our stream.
bytes from_alone_format(const bytes& alone);

// liblzma's decoding of our stream; false unless it ends cleanly with
// exactly `size` bytes.
bool liblzma_decode(const bytes& ours, std::size_t size, bytes& out);
// liblzma's LZMA1 encoding (normal mode, bt2, depth 255) as our stream.
bytes liblzma_encode(const bytes& data, std::uint32_t dictionary, std::uint32_t nice_len,
                     std::uint32_t lc, std::uint32_t lp, std::uint32_t pb);

// Our one-call encoder over a string sink; out_size on entry is `capacity`.
bool encode(const bytes& data, const level_settings& level, bytes& out,
            std::uint32_t capacity = 0xFFFFFFFF);

}  // namespace lzma_test
