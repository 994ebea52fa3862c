/*
 * Reads, checks and writes the 32-byte block described in vexl_header.h, which sits at offset
 * 0x1D0 of a copier header. check_vexl_header tests the magic, version, sum pair, country nibble
 * and layout nibble before it touches the kind text. restore_from_vexl_header copies fields back
 * into the image's internal header through set_image_byte, and does no checking of its own.
 * fill_vexl_header builds the block from the image through image_byte and seals it with the sum
 * byte and its complement.
 */
#include "vexl/analysis/vexl_header.h"

#include <cstring>

#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/digest/crc32.h"

using namespace vexl_header;

namespace {

// Maps each of the four known copier kinds to its combined text, and any other kind to plain
// "VEXL". Every result is a string literal, so the pointer stored through the caller's reference
// stays valid.
const char* kind_with_block(const char* kind) {
  if (std::strcmp(kind, "SWC") == 0) return "SWC + VEXL";
  if (std::strcmp(kind, "FIG") == 0) return "FIG + VEXL";
  if (std::strcmp(kind, "GD3") == 0) return "GD3 + VEXL";
  if (std::strcmp(kind, "UFO") == 0) return "UFO + VEXL";
  return "VEXL";
}

// Exact, case-sensitive match: a chip text that only starts with "BS" does not count as BS here.
bool is_bs(const char* chip_text) { return std::strcmp(chip_text, "BS") == 0; }

}  // namespace

bool check_vexl_header(const unsigned char* copier_header, const char*& header_kind_text) {
  const unsigned char* b = copier_header + offset;
  // Any failed check returns before header_kind_text is assigned, which is how a rejected block
  // leaves the kind unchanged.
  if (std::memcmp(b + magic, "VEXL", 4) != 0) return false;
  if (b[version] != current_version) return false;
  // This is the value fill_vexl_header stores: the low byte of byte_sum over all 32 bytes, with
  // the sum pair included.
  if ((byte_sum(b, size) & 0xFF) != b[sum]) return false;
  // Ties the complement to the sum byte as 255 - sum, which is what fill writes.
  if (b[sum] + b[sum_complement] != 255) return false;
  // Country codes 0..13 pass. 14 and 15 reject the block, and so does the 0xF that fill writes for
  // any country above 0x0F.
  if ((b[layout_country] & 0x0F) > 13) return false;
  const unsigned layout = b[layout_country] >> 4;
  // Fill only ever writes 1, 2 or 3 into the high nibble (0x10, 0x20, 0x30), so 0 and 4..15 are
  // refused.
  if (layout < 1 || layout > 3) return false;
  header_kind_text = kind_with_block(header_kind_text);
  return true;
}

void restore_from_vexl_header(const unsigned char* copier_header, unsigned char* image, std::uint32_t image_size,
                              std::uint32_t header_offset, const char* chip_text) {
  const unsigned char* b = copier_header + offset;
  for (std::uint32_t i = 0; i < internal_header::name_length; ++i)
    set_image_byte(image, image_size, header_offset + internal_header::name + i, b[internal_name + i]);
  // For BS only the name is restored, because fill stores country 0 for BS and not the image's own
  // country.
  if (is_bs(chip_text)) return;
  set_image_byte(image, image_size, header_offset + internal_header::country, b[layout_country] & 0x0F);
  // Only the two checksum bytes are stored in the block; the complement is rebuilt here from them.
  // For example, 0x34 and 0x12 give 0xCB and 0xED.
  const std::uint8_t lo = b[internal_checksum], hi = b[internal_checksum + 1];
  set_image_byte(image, image_size, header_offset + internal_header::checksum, lo);
  set_image_byte(image, image_size, header_offset + internal_header::checksum + 1, hi);
  set_image_byte(image, image_size, header_offset + internal_header::complement, static_cast<std::uint8_t>(~lo));
  set_image_byte(image, image_size, header_offset + internal_header::complement + 1, static_cast<std::uint8_t>(~hi));
}

void fill_vexl_header(unsigned char* copier_header, const unsigned char* image, std::uint32_t image_size,
                      std::uint32_t header_offset, const char* chip_text, std::uint8_t port1, std::uint8_t port2) {
  unsigned char* b = copier_header + offset;
  // The layout nibble is 1 for lorom_header, 2 for hirom_header and 3 for any other offset. These
  // are exactly the values the check accepts.
  const std::uint8_t layout = header_offset == lorom_header ? 0x10 : header_offset == hirom_header ? 0x20 : 0x30;
  std::uint8_t country = is_bs(chip_text) ? 0 : image_byte(image, image_size, header_offset + internal_header::country);
  // A country that needs more than the low nibble must not spill into the
  // layout bits; 0xF, like 14 and 15, makes the block one that reading
  // refuses, so the internal header is never restored from it.
  if (country > 0x0F) country = 0x0F;
  b[layout_country] = static_cast<unsigned char>(layout | country);
  for (std::uint32_t i = 0; i < internal_header::name_length; ++i)
    b[internal_name + i] = image_byte(image, image_size, header_offset + internal_header::name + i);
  b[internal_checksum] = image_byte(image, image_size, header_offset + internal_header::checksum);
  b[internal_checksum + 1] = image_byte(image, image_size, header_offset + internal_header::checksum + 1);
  std::memcpy(b + magic, "VEXL", 4);
  b[version] = current_version;
  // Port 1 goes to the high nibble and port 2 to the low one; for example, 1 and 2 give 0x12.
  b[ports] = static_cast<unsigned char>(((port1 << 4) | port2) & 0xFF);
  // The placeholders 0xFF and 0x00 add up to 255, the same as any final pair s and 255 - s. A
  // byte-wise sum taken now therefore matches the sum over the finished block, which is what lets
  // the check include the pair.
  b[sum] = 0xFF;
  b[sum_complement] = 0x00;
  const std::uint8_t s = static_cast<std::uint8_t>(byte_sum(b, size) & 0xFF);
  b[sum] = s;
  b[sum_complement] = static_cast<std::uint8_t>(255 - s);
}
