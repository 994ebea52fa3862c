#include "vexl/analysis/overdump.h"

#include <cstring>
#include <ostream>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/global_state.h"

namespace {

constexpr std::uint32_t small_block = 0x8000;
constexpr std::uint32_t large_block = 0x10000;
constexpr std::uint32_t filler_block = 0x100;
constexpr std::uint32_t bs_full_size = 0x100000;

bool same(const unsigned char* image, std::uint32_t a, std::uint32_t b, std::uint32_t length) {
  return std::memcmp(image + a, image + b, length) == 0;
}

// Every 256-byte block of [from, from + length) holds one byte value.
bool filler_blocks(const unsigned char* image, std::uint32_t from, std::uint32_t length) {
  for (std::uint32_t block = from; block < from + length; block += filler_block) {
    const std::uint32_t end = block + filler_block < from + length ? block + filler_block : from + length;
    for (std::uint32_t i = block + 1; i < end; ++i)
      if (image[i] != image[block]) return false;
  }
  return true;
}

// Every `block` bytes of [from, from + length) repeat the block that ends at
// `from`. A part shorter than one block, or with no whole block before it,
// is no such repeat: the test would reach past the part.
bool repeats_block_before(const unsigned char* image, std::uint32_t from, std::uint32_t length,
                          std::uint32_t block) {
  if (length < block || length % block != 0 || from < block) return false;
  for (std::uint32_t at = from; at < from + length; at += block)
    if (!same(image, at, from - block, block)) return false;
  return true;
}

// Whether the part [from, from + length) that follows a part of the same
// length is superfluous.
bool superfluous(const unsigned char* image, std::uint32_t from, std::uint32_t length, std::uint32_t unit) {
  return same(image, from, from - length, length) || filler_blocks(image, from, length) ||
         repeats_block_before(image, from, length, small_block) ||
         (unit == large_block && repeats_block_before(image, from, length, large_block));
}

std::uint32_t highest_power_of_two(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

}  // namespace

std::uint32_t detect_overdump(const unsigned char* image, std::uint32_t size, std::uint32_t header_offset) {
  const std::uint32_t unit = header_offset == lorom_header ? small_block : large_block;
  std::uint32_t s = size;
  if (s <= unit) return 0;

  // A part unit at the end is excess as it stands.
  std::uint32_t excess = s % unit;
  s -= excess;
  // One unit left is the cartridge itself: the tests below would measure
  // pieces of the bank that holds the internal header.
  if (s == unit) return excess;

  // Whole mirrored halves, as long as each round finds one.
  while (s / 2 > unit) {
    std::uint32_t found = 0;
    for (std::uint32_t m = s / 2; m > unit && same(image, 0, m, m); m /= 2) found += m;
    if (found == 0) break;
    s -= found;
    excess += found;
    if (s == unit) return excess;
  }

  std::uint32_t p = highest_power_of_two(s);
  bool go_on = true;
  if (s == p) {
    // The last quarter of a power-of-two size.
    if (superfluous(image, 3 * (p / 4), p / 4, unit)) {
      excess += p / 4;
      s = 3 * (p / 4);
      p /= 2;
    } else {
      go_on = false;
    }
  }
  // Above the power of two: the top of p + 2q, then its upper q, narrowing.
  if (go_on && p < s) {
    for (std::uint32_t q = p / 4; q >= unit;) {
      const std::uint32_t t = p + 2 * q;
      if (t > s) {
        q /= 2;
        continue;
      }
      if (t < s) {
        excess += s - t;
        s = t;
      }
      if (!superfluous(image, p + q, q, unit)) break;
      excess += q;
      s = p + q;
      q /= 2;
    }
  }

  // Beyond the size the internal header declares, unless that size would
  // not even hold the header itself.
  const std::uint8_t d = image_byte(image, size, header_offset + internal_header::rom_size);
  if (d != 0 && d <= 21) {
    const std::uint32_t declared = 1024u << d;
    if (declared >= header_offset + internal_header::size && s > declared) excess += s - declared;
  }
  return excess;
}

void report_overdump(std::uint32_t excess) {
  if (excess == 0) return;
  if (options.trim) {
    *info_stream << "ROM appears to be " << excess << " bytes too large. Trimming\n\n";
  } else {
    *info_stream << "Possible overdump, ROM appears to be " << excess << " bytes too large.\n"
                 << "You can use -trim to resize this ROM.\n\n";
  }
}

std::uint32_t overdump_step(const unsigned char* image, std::uint32_t& image_size, std::uint32_t header_offset,
                            const char* chip_text) {
  if (std::strncmp(chip_text, "BS", 2) == 0) {
    // Only a BS cart's size is checked; it is never trimmed.
    const bool short_pack = image_byte(image, image_size, header_offset + internal_header::country) & 0x20;
    if (short_pack ? image_size >= bs_full_size : image_size != bs_full_size)
      *info_stream << "BS size mismatch\n";
    return 0;
  }
  // A match is a known good dump of this very length: nothing to cut.
  if (current_rom_index != 0) return 0;

  std::uint32_t excess = detect_overdump(image, image_size, header_offset);
  if (excess == 0) return 0;
  if (options.safe_trim && db_find_crc(crc32_of(image, image_size - excess)) == 0) excess = 0;
  if (options.trim) image_size -= excess;
  report_overdump(excess);
  return excess;
}
