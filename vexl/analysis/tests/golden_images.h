// The synthetic files whose reports are kept as golden files.
#pragma once

#include <cstring>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/analysis/vexl_header.h"

namespace golden_images {

using vexl_test::bytes;

// LoROM, 2 Mbit, no copier header, not in the database.
inline bytes lorom_unknown() {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = 11;
  return vexl_test::build_image(rom);
}

// HiROM, 4 Mbit, FastROM, with an extended header (maker "01", game code
// "AB3E"), behind an SWC header holding the own block (ports 0 and 6);
// its CRC-32 is the key of "Super Bomberman 3" (Europe).
inline bytes hirom_known_with_block() {
  vexl_test::synthetic_rom rom;
  rom.layout = vexl_test::rom_layout::hirom;
  rom.size = 0x80000;
  rom.seed = 12;
  rom.name = "GOLDEN HIROM";
  rom.map = 0x31;
  rom.sram_size = 0x05;
  rom.country = 0x02;
  rom.licensee = 0x33;
  rom.revision = 0x10;
  bytes image = vexl_test::build_image(rom);
  const std::uint32_t h = 0xFFC0;
  std::memcpy(&image[h - 0x10], "01AB3E", 6);
  image[h - 0x0A] = 0;
  image[h - 0x04] = 0;
  vexl_test::fix_checksum(image, h);
  road_test::forge_crc(image, 0xA096A6E5u);
  bytes file = vexl_test::with_copier_header(image, vexl_test::copier_kind::swc);
  fill_vexl_header(file.data(), file.data() + 512, 0x80000, h, "Normal + Batt", 0, 6);
  return file;
}

// A "BS" cart, LoROM, 2 Mbit, FastROM by its byte 0x18, revision byte 0x95.
inline bytes bs_cart() {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = 13;
  rom.name = "BS GOLDEN";
  rom.map = 0x80;
  rom.type = 0xFF;
  rom.rom_size_byte = 0xFF;
  rom.sram_size = 0x10;
  rom.country = 0x07;
  rom.licensee = 0x33;
  rom.revision = 0x95;
  bytes image = vexl_test::build_image(rom);
  std::memcpy(&image[0x7FC0 - 0x10], "01", 2);
  vexl_test::fix_checksum(image, 0x7FC0);
  return image;
}

}  // namespace golden_images
