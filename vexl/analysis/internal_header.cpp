#include "vexl/analysis/internal_header.h"

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/interleave.h"
#include "vexl/driver/global_state.h"

namespace {

bool in_list(std::uint8_t value, std::initializer_list<std::uint8_t> list) {
  for (std::uint8_t v : list)
    if (v == value) return true;
  return false;
}

std::uint32_t layout_score(const unsigned char* image, std::uint32_t size) {
  int lo = image_byte(image, size, 0x7FD9) < 14 ? 5 : 0;
  int hi = image_byte(image, size, 0xFFD9) < 14 ? 5 : 0;
  const std::uint8_t lo_map = image_byte(image, size, 0x7FD5);
  const std::uint8_t hi_map = image_byte(image, size, 0xFFD5);
  lo += in_list(lo_map, {0x20, 0x23, 0x30, 0x32, 0x53, 0x80, 0x9C, 0xB0, 0xBC, 0xFC}) ? 3 : -1;
  if (in_list(hi_map, {0x21, 0x31, 0x35, 0x3A, 0x84}))
    hi += 3;
  else if (in_list(hi_map, {0x80, 0x9C, 0xB0, 0xBC, 0xFC}))
    hi += 1;
  else
    hi -= 1;
  if (checksum_pair_valid(image, size, lorom_header)) lo += 10;
  if (checksum_pair_valid(image, size, hirom_header)) hi += 10;
  // A HiROM header beyond the end of the image is no candidate.
  if (size < hirom_header + 0x20) return lorom_header;
  return lo < hi ? hirom_header : lorom_header;
}

}  // namespace

file_errors rom_size_plausible(std::uint32_t size) {
  if (size > max_rom_size + 512) return file_errors::implausible_size;
  if (size < 0x8000) return file_errors::implausible_size;
  if (size > 0x3FFFF) return file_errors::none;
  if ((size & 0x7DFF) == 0) return file_errors::none;
  return file_errors::implausible_size;
}

std::uint32_t choose_internal_header(unsigned char* image, std::uint32_t& image_size, std::uint32_t& mbit_count) {
  if (image_size == 0x8000) return lorom_header;
  std::uint32_t offset = 0;
  if (mbit_count > 32) {
    swap_rom_halves(image, image_size, mbit_count);
    deinterleave_exhirom(image, image_size, mbit_count);
    if (checksum_pair_valid(image, image_size, exhirom_header) &&
        in_list(image_byte(image, image_size, exhirom_header + 0x15), {0x21, 0x31, 0x35}))
      offset = exhirom_header;
  }
  if (offset == 0) {
    deinterleave_rom(image, image_size, mbit_count);
    offset = layout_score(image, image_size);
  }
  // Only a re-ordered image has its copy in the second half. Above 32 Mbit
  // the kind is recorded without re-ordering, and an image of no whole
  // megabit has no banks in the table: either stays whole.
  if (interleave_kind == 8 && mbit_count >= 1 && mbit_count <= 32) {
    image_size /= 2;
    mbit_count /= 2;
  }
  return offset;
}
