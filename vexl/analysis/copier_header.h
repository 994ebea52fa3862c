// The 512-byte header a backup copier may put in front of an image.
#pragma once

#include <cstdint>

constexpr std::uint32_t copier_header_size = 512;

struct copier_header_result {
  std::uint32_t size;            // 0 or copier_header_size
  const char* header_kind_text;  // "SWC", "FIG", "GD3", "UFO", "Exists (type?)" or "None"
};

// Decides from the file size and the first 512 bytes whether a copier header
// is there and which kind; sets rom_format_code to the kind's code
// (format_smc to format_sfc).
// Reads at most the first 512 bytes, and none beyond file_size.
copier_header_result detect_copier_header(const unsigned char* data, std::uint32_t file_size);

// The image size in whole megabits (0x20000 bytes), rounded down.
inline std::uint32_t mbit_count_of(std::uint32_t image_size) { return image_size / 0x20000; }
