// Synthetic SNES images for tests: LoROM, HiROM and ExHiROM images of any
// size with a correct internal header and checksum (or a broken one), the
// copier headers of each kind, and each interleaved layout the analysis
// repairs. No real game data is needed or shipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexl_test {

using bytes = std::vector<unsigned char>;

enum class rom_layout { lorom, hirom, exhirom };

enum class copier_kind { none, swc, fig, gd3, ufo, unknown };

struct synthetic_rom {
  rom_layout layout = rom_layout::lorom;
  std::uint32_t size = 0x100000;  // image bytes, without a copier header
  std::string name = "VEXL SYNTHETIC ROM";  // blank-padded to 21 characters
  int map = -1;           // -1: 0x20 LoROM, 0x21 HiROM, 0x35 ExHiROM
  std::uint8_t type = 0x02;
  int rom_size_byte = -1;  // -1: the smallest 1024 x 2^n covering size
  std::uint8_t sram_size = 0x03;
  std::uint8_t country = 0x01;
  std::uint8_t licensee = 0x01;
  std::uint8_t revision = 0x00;
  std::uint32_t seed = 1;        // for the filler bytes
  bool bad_checksum = false;     // stored checksum one off, complement still matching
  bool corrupt_pair = false;     // complement no longer the checksum's complement
  bool garbage_header = false;   // the 32 header bytes are random
};

// 0x7FC0, 0xFFC0 or 0x40FFC0.
std::uint32_t header_offset_of(rom_layout layout);

// The image in cartridge order, without a copier header. Unless asked
// otherwise its stored checksum is what the cartridge's rule computes.
bytes build_image(const synthetic_rom& rom);

// The checksum rule for an image: the first power-of-two part, and the rest
// repeated until it fills the same length again (e.g. 24 Mbit counts its
// last 1 MB twice). SPC7110 and BS carts have rules of their own, not here.
std::uint16_t cartridge_checksum(const bytes& image);

// Writes the internal header's checksum and complement so that the
// cartridge rule holds (after the caller changed bytes).
void fix_checksum(bytes& image, std::uint32_t header_offset);

// A 512-byte copier header of the kind, for an image of image_size bytes.
bytes copier_header(copier_kind kind, std::uint32_t image_size);
bytes with_copier_header(const bytes& image, copier_kind kind);

// The image as a copier stores it in interleave kind 1..8, the inverse of
// the analysis' repair. For kind 8 the result is twice as long: the LoROM
// image in the first half, filler bytes in the second, every bank then
// spread as a HiROM image. Kinds 5 to 7 need an image above 32 Mbit.
bytes interleaved(const bytes& image, unsigned kind, std::uint32_t seed = 7);

// Random bytes.
bytes random_bytes(std::size_t n, std::uint32_t seed);

}  // namespace vexl_test
