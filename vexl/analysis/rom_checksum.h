// The cartridge's 16-bit checksum and the image's CRC-32, in one pass.
#pragma once

#include <cstdint>

// The two header bytes a "BS" cart has replaced for the length of the
// checksum pass, the database match and the digests.
struct bs_saved_bytes {
  bool replaced = false;
  std::uint8_t type = 0;      // header byte 0x16
  std::uint8_t rom_size = 0;  // header byte 0x17
};

// Computes the checksum the cartridge's rule gives and leaves the image's
// CRC-32 in crc (pass 0 to start a new one). For the type text exactly "BS"
// header bytes 0x16 and 0x17 are first set to 0x42 and 0x00; `saved` keeps
// their values for restore_bs_bytes.
std::uint16_t compute_checksum(unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                               const char* chip_text, std::uint32_t& crc, bs_saved_bytes& saved);

// Puts the bytes compute_checksum replaced back.
void restore_bs_bytes(unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                      const bs_saved_bytes& saved);

// Sum of the part's first power-of-two bytes, plus the rest mirrored up to
// `target` bytes; the CRC runs on over every byte of the part, in order.
std::uint32_t mirrored_checksum(const unsigned char* part, std::uint32_t n, std::uint32_t target, std::uint32_t& crc);
