/*
 * Finds images whose 32 KB banks a copier stored out of order and puts the banks back in place.
 * Detection tests checksum pairs, map bytes and country bytes at fixed header candidates. The
 * repair is permute_banks driven by tables built here. The outcome is recorded in the global
 * interleave_kind, where each detector writes its own value. deinterleave_rom works through a
 * chain of checks in which each check that fails hands over to the next: step 5, then step 6, then
 * step 7. deinterleave_exhirom sets 7 only after swap_rom_halves has set 5, so the halves swap has
 * to run first.
 */
#include "vexl/analysis/interleave.h"

#include <algorithm>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/internal_header.h"

namespace {

// These three map bytes count as HiROM for every detection in this file.
bool is_hirom_map(std::uint8_t m) { return m == 0x21 || m == 0x31 || m == 0x35; }

// The valid header at offset, with an accepted country.
bool header_with_country(const unsigned char* image, std::uint32_t size, std::uint32_t offset) {
  // 13 is the highest code that country_text names.
  return checksum_pair_valid(image, size, offset) && image_byte(image, size, offset + internal_header::country) <= 13;
}

// The three 512 KB blocks at 0x180000 (A, B, C) become B, C, A.
void rotate_gd24_blocks(unsigned char* image) {
  // This needs an image of at least 0x300000 bytes. Its callers only reach it for 24 Mbit, which
  // is exactly that size.
  std::rotate(image + 0x180000, image + 0x200000, image + 0x300000);
}

// Whether a ROM size byte r lets an image of m megabits count as a LoROM
// image stored as HiROM: m >= 5 * 2^((r - 7) mod 32) / 4, the product kept
// to 32 bits and read as a signed number. Computed without overflow.
bool stupid_lorom_size_fits(std::uint8_t r, std::uint32_t m) {
  // For r = 0x0C the shift is 5, v = 160 and q = 40, so 40 Mbit fits. For r = 0x24 the shift is
  // 29, v = 0xA0000000 reads as negative and q < 0, so every m fits.
  const unsigned shift = static_cast<unsigned>(r - 7) & 31u;
  const std::uint32_t v = static_cast<std::uint32_t>(5ull << shift);
  const std::int64_t signed_v = v >= 0x80000000u ? static_cast<std::int64_t>(v) - 0x100000000ll : v;
  const std::int64_t q = signed_v / 4;  // rounds toward zero
  return static_cast<std::int64_t>(m) >= q;
}

void record_ufo(unsigned char* image, std::uint32_t mbits) {
  // Above 32 Mbit the banks stay as they are, but the kind is still set to 1.
  if (mbits <= 32) permute_banks(image, ufo_table(mbits), 4 * mbits);
  interleave_kind = 1;
}

// a sums two bytes (0 to 510), so its bit 8 is the carry out of the sum. b sums three bytes.
// try_super_fx asks for a score of at least 7.
int super_fx_score(const unsigned char* image, std::uint32_t size) {
  const unsigned a = image_byte(image, size, 0x10000) + image_byte(image, size, 0x10001);
  const unsigned b = image_byte(image, size, 0x10002) + image_byte(image, size, 0x10003) +
                     image_byte(image, size, 0x10004);
  int score = 0;
  if (a & 0x100) score += 4;
  if (a & 0x08) score += 2;
  if ((a & 0x02) && (a & 0x20)) score -= 3;
  if (b & 0x10) score += 2;
  if (a & 0x40) score -= 5;
  if (b & 0x80) score += 5;
  if (((a >> 1) & 1) != ((b >> 1) & 1)) score += 2;
  return score;
}

// Step 7: Super FX images with their 64 KB blocks transposed.
void try_super_fx(unsigned char* image, std::uint32_t size, std::uint32_t mbits) {
  const std::uint8_t type = image_byte(image, size, 0x7FD6);
  if (!checksum_pair_valid(image, size, 0xFFC0) && (mbits == 8 || mbits == 16) &&
      image_byte(image, size, 0x7FD5) == 0x20 && (type == 0x13 || type == 0x14 || type == 0x15 || type == 0x1A) &&
      super_fx_score(image, size) >= 7) {
    // The table has 32 entries at 8 Mbit and 64 at 16 Mbit.
    permute_banks(image, super_fx_table(mbits), 4 * mbits);
    interleave_kind = 4;
  }
}

// Step 6: a LoROM header that looks like a BS cart's.
void try_bs_like(unsigned char* image, std::uint32_t size, std::uint32_t mbits) {
  const std::uint8_t map = image_byte(image, size, 0x7FD5);
  const std::uint8_t b8 = image_byte(image, size, 0x7FD8);
  const std::uint8_t ba = image_byte(image, size, 0x7FDA);
  const bool lorom_valid = checksum_pair_valid(image, size, 0x7FC0);
  // A BS-like header with an invalid LoROM pair stops the search. So does a header that is not
  // BS-like with an invalid pair. try_super_fx therefore runs only when the LoROM pair is valid.
  if ((b8 == 0x21 || b8 == 0x31) && (ba == 0x33 || ba == 0xFF) && (map == 0 || (map & 0x83) == 0x80)) {
    if (!lorom_valid) return;
    const std::uint8_t t = image_byte(image, size, 0x7FD6);
    // A type byte of 0xC0 passes (low nibble 0, high nibble 12), while 0xD0 fails.
    if ((t == 0xFF && image_byte(image, size, 0x7FD7) == 0xFF) || ((t & 0x0F) == 0 && t / 16 <= 12)) {
      record_ufo(image, mbits);
      return;
    }
  } else if (!lorom_valid) {
    return;
  }
  try_super_fx(image, size, mbits);
}

// Step 5: a HiROM header found at the LoROM place.
void try_hirom_at_lorom(unsigned char* image, std::uint32_t size, std::uint32_t mbits) {
  const std::uint8_t m = image_byte(image, size, 0x7FD5);
  bool name_differs = true;
  // When the last name byte is not a space, a map byte that also appears among the last four name
  // bytes is taken as part of the name.
  if (image_byte(image, size, 0x7FD4) != 0x20)
    for (std::uint32_t at = 0x7FD1; at <= 0x7FD4; ++at)
      if (image_byte(image, size, at) == m) name_differs = false;
  if (!(checksum_pair_valid(image, size, 0x7FC0) && !checksum_pair_valid(image, size, 0xFFC0) &&
        image_byte(image, size, 0x7FD9) <= 13 && (is_hirom_map(m) || m == 0x3A) && name_differs)) {
    try_bs_like(image, size, mbits);
    return;
  }
  record_ufo(image, mbits);
  // Only 24 Mbit images get the Game Doctor test. All other sizes keep kind 1.
  if (mbits != 24) return;
  // A 24 Mbit Game Doctor image: the sum of 2 MB + 2 x 1 MB tells whether
  // the plain re-ordering was right.
  const std::uint32_t s1 = image_byte_sum(image, size, 0, 0x200000);
  const std::uint32_t s2 = image_byte_sum(image, size, 0x200000, 0x100000);
  // The sum is compared with the stored checksum after the UFO re-order. On a match the image
  // keeps kind 1.
  if (((s1 + 2 * s2) & 0xFFFF) == image_word(image, size, 0xFFDE)) return;
  // odd_first_table undoes the UFO order just applied. The blocks are then rotated and the UFO
  // order applied again.
  permute_banks(image, odd_first_table(24), 96);
  rotate_gd24_blocks(image);
  permute_banks(image, ufo_table(24), 96);
  interleave_kind = 2;
}

}  // namespace

bank_table ufo_table(std::uint32_t mbits) {
  // For mbits = 1 this builds {2, 0, 3, 1}: result banks alternate between the second half and the
  // first half of the image.
  bank_table t(4 * mbits);
  for (std::uint32_t k = 0; k < 2 * mbits; ++k) {
    t[2 * k] = static_cast<std::uint8_t>(2 * mbits + k);
    t[2 * k + 1] = static_cast<std::uint8_t>(k);
  }
  return t;
}

// For mbits = 1 this builds {1, 3, 0, 2}. Applying it after ufo_table(1) restores every bank to
// its own place.
bank_table odd_first_table(std::uint32_t mbits) {
  bank_table t(4 * mbits);
  for (std::uint32_t k = 0; k < 2 * mbits; ++k) {
    t[k] = static_cast<std::uint8_t>(2 * k + 1);
    t[2 * mbits + k] = static_cast<std::uint8_t>(2 * k);
  }
  return t;
}

bank_table super_fx_table(std::uint32_t mbits) {
  bank_table t(4 * mbits);
  for (std::uint32_t p = 0; p < t.size(); ++p) {
    const std::uint32_t megabyte = p / 32, block = (p % 32) / 2, half = p % 2;
    // The 16 blocks of 64 KB in each megabyte form a 4 x 4 grid that is transposed. For p = 2 the
    // block is 1, the source block 4 and the entry 8.
    const std::uint32_t source_block = 4 * (block % 4) + block / 4;
    t[p] = static_cast<std::uint8_t>(32 * megabyte + 2 * source_block + half);
  }
  return t;
}

void permute_banks(unsigned char* image, const bank_table& table, std::uint32_t n) {
  // The scratch array holds 256 entries, and a table shorter than n leaves the image untouched.
  if (n > table.size() || n > 256) return;
  std::uint8_t t[256];
  std::copy(table.begin(), table.begin() + n, t);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (t[p] == p) continue;
    std::uint32_t j = p;
    while (j < n && t[j] != p) ++j;
    if (j == n) return;  // not a permutation
    // Position t[p] now holds the bank that was at p. The entry j that asked for p is pointed at
    // t[p], and t[p] becomes p. For {2, 0, 3, 1} the banks end as B2 B0 B3 B1.
    std::swap_ranges(image + p * bank_size, image + (p + 1) * bank_size, image + t[p] * bank_size);
    std::swap(t[j], t[p]);
  }
}

bool checksum_pair_valid(const unsigned char* image, std::uint32_t image_size, std::uint32_t offset) {
  // Each byte sum is at most 510, so the total is 0xFFFF only when both byte pairs sum to 0xFF.
  // Checksum 0x1234 with complement 0xEDCB passes. A header past the end of the image reads as
  // zeros and fails.
  const unsigned total = image_byte(image, image_size, offset + internal_header::complement) + image_byte(image, image_size, offset + internal_header::checksum) +
                         256u * (image_byte(image, image_size, offset + internal_header::complement + 1) +
                                 image_byte(image, image_size, offset + internal_header::checksum + 1));
  return total == 0xFFFF;
}

void swap_rom_halves(unsigned char* image, std::uint32_t image_size, std::uint32_t mbits) {
  // This acts only when neither ExHiROM candidate is valid but a HiROM header sits at one of the
  // low places.
  if (mbits <= 32) return;
  if (checksum_pair_valid(image, image_size, 0x40FFC0) || checksum_pair_valid(image, image_size, 0x407FC0)) return;
  const bool lo = checksum_pair_valid(image, image_size, 0x7FC0) && is_hirom_map(image_byte(image, image_size, 0x7FD5));
  const bool hi = checksum_pair_valid(image, image_size, 0xFFC0) && is_hirom_map(image_byte(image, image_size, 0xFFD5));
  if (!lo && !hi) return;
  // The last 4 MB come to the front and the bytes before them follow in
  // their order, whatever the size.
  const std::uint32_t s = mbits * 0x20000;
  std::rotate(image, image + (s - 0x400000), image + s);
  interleave_kind = 5;
}

void deinterleave_exhirom(unsigned char* image, std::uint32_t image_size, std::uint32_t mbits) {
  if (mbits <= 32 || mbits > 64) return;
  if (!checksum_pair_valid(image, image_size, 0x407FC0) || !is_hirom_map(image_byte(image, image_size, 0x407FD5)))
    return;
  // The first 4 MB are re-ordered as 32 Mbit and the rest as its own UFO block. At 48 Mbit that
  // rest is 16 Mbit, 64 banks from 0x400000.
  permute_banks(image, ufo_table(32), 128);
  const std::uint32_t rest = mbits - 32;
  permute_banks(image + 0x400000, ufo_table(rest), 4 * rest);
  interleave_kind = interleave_kind == 5 ? 7 : 6;
}

void deinterleave_rom(unsigned char* image, std::uint32_t image_size, std::uint32_t mbits) {
  const std::uint32_t size = image_size;
  // A valid LoROM pair skips the other checks and goes straight to step 5.
  if (checksum_pair_valid(image, size, 0x7FC0)) {
    try_hirom_at_lorom(image, size, mbits);
    return;
  }
  // half is half the image in bytes. At 16 Mbit the candidate lies at 0x107FC0.
  const std::uint32_t half = mbits * 0x10000;
  if (header_with_country(image, size, half + 0x7FC0)) {
    record_ufo(image, mbits);
    return;
  }
  // The banks here are not yet in UFO order, so unlike step 5 nothing is undone before the
  // rotation.
  if (mbits == 24 && !checksum_pair_valid(image, size, 0xFFC0) && checksum_pair_valid(image, size, 0x207FC0)) {
    rotate_gd24_blocks(image);
    permute_banks(image, ufo_table(24), 96);
    interleave_kind = 2;
    return;
  }
  if (header_with_country(image, size, 0xFFC0)) {
    const std::uint8_t a = image_byte(image, size, 0xFFD5);
    const bool odd_letter = (a & 1) && ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z'));
    // The odd-letter test uses the byte as ASCII: 'A' (0x41) passes and 'B' fails.
    if ((a == 0x23 && image_byte(image, size, 0xFFD6) == 0x35) || odd_letter) {
      if (mbits <= 32) permute_banks(image, odd_first_table(mbits), 4 * mbits);
      interleave_kind = 3;
      return;
    }
    if (a == 0x20 || a == 0x23 || a == 0x30 || a == 0x32) {
      // Kind 8 is set at any size, but the banks are re-ordered only up to 32 Mbit.
      // choose_internal_header halves the size only in that case.
      if (stupid_lorom_size_fits(image_byte(image, size, 0xFFD7), mbits)) {
        interleave_kind = 8;
        if (mbits <= 32) permute_banks(image, odd_first_table(mbits), 4 * mbits);
      }
    }
  }
  // Every path that does not return above ends here, whatever kind was just set.
  try_hirom_at_lorom(image, size, mbits);
}
