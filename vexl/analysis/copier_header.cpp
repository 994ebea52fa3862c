/*
 * Decides from the file size and the first header bytes whether a copier header comes before the
 * image, and which kind it is. It returns the header's size and a label, and sets the global
 * rom_format_code on every path. The kinds are tried in a fixed order, so the first signature that
 * matches wins.
 */
#include "vexl/analysis/copier_header.h"

#include <cstring>

#include "vexl/analysis/analysis_results.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/format_extension.h"

namespace {

// Compares bytes 4 and 5 of the header against each listed pair.
bool is_fig(const unsigned char* h) {
  static const unsigned char pairs[][2] = {{0x77, 0x83}, {0xF7, 0x83}, {0x47, 0x83}, {0xDD, 0x82},
                                           {0xDD, 0x02}, {0xFD, 0x82}, {0x00, 0x80}, {0x11, 0x02}};
  for (const auto& pair : pairs)
    if (h[4] == pair[0] && h[5] == pair[1]) return true;
  return false;
}

}  // namespace

copier_header_result detect_copier_header(const unsigned char* data, std::uint32_t file_size) {
  // Example: 0x100200 bytes leave a remainder of 512 and count as headed, and 0x100000 bytes leave
  // 0 and count as bare. Any other remainder falls to the byte_sum test.
  const std::uint32_t r = file_size % 0x800;
  bool present;
  if (r == 0)
    present = false;
  else if (r == copier_header_size)
    present = true;
  else
    // A file shorter than a header cannot hold one.
    present = file_size > copier_header_size && byte_sum(data, copier_header_size) <= 3499;

  if (!present) {
    rom_format_code = format_sfc;
    return {0, "None"};
  }
  const unsigned char* h = data;
  // The SWC signature is tested first, so a header that also carries a FIG pair is still reported
  // as SWC.
  if (h[8] == 0xAA && h[9] == 0xBB && h[10] == 0x04) {
    rom_format_code = format_swc;
    return {copier_header_size, "SWC"};
  }
  if (is_fig(h)) {
    rom_format_code = format_fig;
    return {copier_header_size, "FIG"};
  }
  if (std::memcmp(h, "GAME DOCTOR SF 3", 16) == 0) {
    rom_format_code = format_gd3;
    return {copier_header_size, "GD3"};
  }
  if (std::memcmp(h + 8, "SUPERUFO", 8) == 0) {
    rom_format_code = format_gd3;  // a Super UFO image keeps the Game Doctor code
    return {copier_header_size, "UFO"};
  }
  rom_format_code = format_smc;
  return {copier_header_size, "Exists (type?)"};
}
