// Runs the analysis building blocks over one loaded file in the order the
// analysis road uses them, and keeps what the report would show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/cartridge_type.h"
#include "vexl/analysis/copier_header.h"
#include "vexl/analysis/header_fields.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/interleave.h"
#include "vexl/analysis/rom_checksum.h"
#include "vexl/analysis/vexl_header.h"

namespace analysis_test {

// Holds both the report texts and the raw values behind them, so tests can check the numbers as
// well as what is printed.
struct analysed {
  std::uint32_t header_size = 0;
  std::string header_kind;
  bool block_present = false;
  std::uint32_t image_size = 0;
  std::uint32_t mbit_count = 0;
  std::uint32_t header_offset = 0;
  std::uint32_t interleave = 0;
  std::string chip;
  std::uint8_t format_code = 0;
  std::uint16_t checksum = 0;
  std::uint16_t stored = 0;
  bool pair_valid = false;
  std::uint32_t crc = 0;
  std::string checksum_line;
  std::string bank;
  std::string size_text;
};

// `file` is changed in place as the analysis changes the shared buffer.
inline analysed analyse(std::vector<unsigned char>& file) {
  analysed a;
  unsigned char* data = file.data();
  const auto file_size = static_cast<std::uint32_t>(file.size());
  const copier_header_result copier = detect_copier_header(data, file_size);
  a.header_size = copier.size;
  const char* kind = copier.header_kind_text;
  // The own block is looked for only after a copier header was found. The check can replace the
  // kind text.
  if (copier.size > 0) a.block_present = check_vexl_header(data, kind);
  a.header_kind = kind;
  unsigned char* image = data + copier.size;
  a.image_size = file_size - copier.size;
  a.mbit_count = mbit_count_of(a.image_size);
  // Reset before choosing the header so a value left by an earlier analysis cannot show through.
  interleave_kind = 0;
  a.header_offset = choose_internal_header(image, a.image_size, a.mbit_count);
  a.interleave = interleave_kind;
  a.chip = cartridge_type_text(image, a.image_size, a.header_offset, a.mbit_count);
  // Runs after chip detection and before the checksum, so the checksum covers the restored bytes.
  if (a.block_present) restore_from_vexl_header(data, image, a.image_size, a.header_offset, rom_chip_text);
  bs_saved_bytes saved;
  a.crc = 0;
  // The CRC builds up from 0. Bytes the checksum step changes are saved and put back by the next
  // call, before the stored checksum and the pair check read them.
  a.checksum = compute_checksum(image, a.image_size, a.header_offset, rom_chip_text, a.crc, saved);
  restore_bs_bytes(image, a.image_size, a.header_offset, saved);
  // Read after compute_checksum, which this sequence runs before reading it.
  a.format_code = rom_format_code;
  a.stored = stored_checksum(image, a.image_size, a.header_offset);
  a.pair_valid = checksum_pair_valid(image, a.image_size, a.header_offset);
  a.checksum_line = checksum_text(a.checksum, a.stored, a.pair_valid);
  a.bank = bank_text(a.header_offset);
  a.size_text = rom_size_text(a.image_size, a.mbit_count);
  return a;
}

}  // namespace analysis_test
