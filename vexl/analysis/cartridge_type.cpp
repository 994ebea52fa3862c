/*
 * Names the cartridge type from the internal header's type, map, licensee and ROM-size bytes, and
 * from the first bytes of the image. The text is stored in rom_chip_text. BS add-on and Sufami
 * Turbo images also set rom_format_code, which selects the extension of a re-saved file.
 */
#include "vexl/analysis/cartridge_type.h"

#include <cstring>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/driver/format_extension.h"

namespace {

struct chip_row {
  std::uint8_t type, map;
  // The 8 Mbit split is chosen by mbit_count, and most rows give the same text on both sides.
  const char* small;  // up to 8 Mbit
  const char* large;  // above 8 Mbit
};

// A row applies only when both the type and the map byte match; type 0xF5 appears twice, told
// apart by the map.
constexpr chip_row chip_rows[] = {
    {0x13, 0x20, "Super FX (MC1)", "Super FX (MC1)"},
    {0x14, 0x20, "Super FX", "Super FX2"},
    {0x15, 0x20, "Super FX + Batt", "Super FX2 + Batt"},
    {0x1A, 0x20, "Super FX + Batt", "Super FX + Batt"},
    {0x25, 0x30, "OBC1 + Batt", "OBC1 + Batt"},
    {0x32, 0x23, "SA-1 + Batt", "SA-1 + Batt"},
    {0x35, 0x23, "SA-1 + Batt", "SA-1 + Batt"},
    {0x34, 0x23, "SA-1", "SA-1"},
    {0x43, 0x32, "S-DD1", "S-DD1"},
    {0x45, 0x32, "S-DD1 + Batt", "S-DD1 + Batt"},
    {0x55, 0x35, "S-RTC + Batt", "S-RTC + Batt"},
    {0xE3, 0x20, "Gameboy", "Gameboy"},
    {0xF3, 0x20, "C4", "C4"},
    {0xF5, 0x30, "Seta 18", "Seta 18"},
    {0xF5, 0x3A, "SPC7110 + Batt", "SPC7110 + Batt"},
    {0xF6, 0x30, "DSP Seta", "DSP Seta"},
    {0xF9, 0x3A, "SPC7110 + RTC + Batt", "SPC7110 + RTC + Batt"},
};

const char* decide(const unsigned char* image, std::uint32_t size, std::uint32_t h, std::uint32_t mbits) {
  const std::uint8_t t = image_byte(image, size, h + internal_header::type);
  const std::uint8_t m = image_byte(image, size, h + internal_header::map);
  // Types 3 and 5 are decided by the map byte, and for one map by the licensee, before the table
  // is searched.
  if (t == 3) return m == 0x30 ? "DSP-4" : "DSP-1";
  if (t == 5) {
    if (m == 0x20) return "DSP-2 + Batt";
    if (m == 0x30 && image_byte(image, size, h + internal_header::licensee) == 0xB2) return "DSP-3 + Batt";
    return "DSP-1 + Batt";
  }
  for (const auto& row : chip_rows)
    if (row.type == t && row.map == m) return mbits <= 8 ? row.small : row.large;
  const std::uint8_t licensee = image_byte(image, size, h + internal_header::licensee);
  // The BS test needs an extended or 0xFF licensee, an image of at most 8 Mbit, and a map that is
  // 0 or has bit 7 set with bits 0, 1 and 6 clear. For example, map 0x80 passes and 0x20 fails.
  if ((licensee == internal_header::extended_licensee || licensee == 0xFF) && (m == 0 || (m & 0x83) == 0x80) && mbits <= 8) {
    const std::uint8_t rom_size = image_byte(image, size, h + internal_header::rom_size);
    if (t == 0 && rom_size == 0) {
      rom_format_code = format_bs;
      return "BS Add-on cart";
    }
    if (t == 0xFF && rom_size == 0xFF) return "BS";
    // For example, type 0x30 (low nibble 0, high nibble 3) is BS, while 0xD0 (high nibble 13) is
    // not.
    if ((t & 0x0F) == 0 && t / 16 <= 12) return "BS";
  }
  // Sufami Turbo is recognised by 14 bytes at the image start, so a shorter image is never tested.
  if (size >= 14 && std::memcmp(image, "BANDAI SFC-ADX", 14) == 0) {
    rom_format_code = format_st;
    return "Sufami Turbo";
  }
  // Type 2 is the only plain type reported with a battery.
  return t == 2 ? "Normal + Batt" : "Normal";
}

}  // namespace

const char* cartridge_type_text(const unsigned char* image, std::uint32_t image_size, std::uint32_t header_offset,
                                std::uint32_t mbit_count) {
  rom_chip_text = decide(image, image_size, header_offset, mbit_count);
  return rom_chip_text;
}
