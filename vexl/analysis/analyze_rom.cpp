#include "vexl/analysis/analyze_rom.h"

#include <cstring>
#include <iostream>
#include <string>

#include "vexl/analysis/cartridge_type.h"
#include "vexl/analysis/copier_header.h"
#include "vexl/analysis/fix_table.h"
#include "vexl/analysis/header_fields.h"
#include "vexl/analysis/image_bytes.h"
#include "vexl/analysis/interleave.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/overdump.h"
#include "vexl/analysis/report_csv.h"
#include "vexl/analysis/rom_checksum.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/rom_pad.h"
#include "vexl/analysis/rom_report.h"
#include "vexl/analysis/special_cart.h"
#include "vexl/analysis/vexl_header.h"
#include "vexl/digest/digest_table.h"
#include "vexl/digest/md5.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/load_buffer.h"

namespace {

constexpr std::uint32_t csv_info_mode = 5;

bool is(const char* text, const char* wanted) { return std::strcmp(text, wanted) == 0; }

// Room behind file.data that the image may grow into.
std::uint32_t buffer_capacity(const rom_file& file) {
  if (file.data == load_buffer.data && load_buffer.capacity >= file.size) return load_buffer.capacity;
  return file.size;
}

std::string md5_text(const unsigned char* image, std::uint32_t image_size, std::uint64_t digest[2]) {
  md5_digest(image, image_size, digest);
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int word = 0; word < 2; ++word)
    for (int shift = 60; shift >= 0; shift -= 4) text += digits[(digest[word] >> shift) & 0x0F];
  return text;
}

// The requested digests of the image as it stands; drops a CRC-32 match
// whose MD5 differs from the record's.
void compute_digests(const unsigned char* image, std::uint32_t image_size, rom_report& report) {
  if (options.hash_md5) {
    std::uint64_t md5[2];
    report.digests[report_md5] = md5_text(image, image_size, md5);
    const rom_db_entry& record = rom_db[current_rom_index];
    if (md5[0] != record.md5_high || md5[1] != record.md5_low) current_rom_index = 0;
  }
  const struct {
    std::uint8_t requested;
    unsigned row;
    report_digest shown_as;
  } rows[] = {
      {options.hash_ripemd, digest_ripemd160, report_ripemd160}, {options.hash_sha1, digest_sha1, report_sha1},
      {options.hash_sha256, digest_sha256, report_sha256},       {options.hash_sha512, digest_sha512, report_sha512},
      {options.hash_tiger, digest_tiger, report_tiger},          {options.hash_whirlpool, digest_whirlpool, report_whirlpool},
  };
  for (const auto& row : rows)
    if (row.requested) report.digests[row.shown_as] = digest_hex(image, image_size, row.row);
}

std::string slashes_as_ampersands(std::string text) {
  for (char& c : text)
    if (c == '/') c = '&';
  return text;
}

std::string at_most(std::string text, std::size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

void fill_sort_keys(const char* company, const char* genre1, const char* genre2, const rom_db_entry& record) {
  const std::uint32_t keys = options.sort_flags;
  if (keys & 0x8)
    sort_key_values.publisher = company[0] == '?' ? "Unknown" : at_most(slashes_as_ampersands(company), 63);
  if (keys & 0x80)
    sort_key_values.genres = at_most(is(genre2, "None") ? genre1 : std::string(genre1) + ", " + genre2, 95);
  if (keys & 0x100) sort_key_values.genre1 = genre1;
  if (keys & 0x200) sort_key_values.genre2 = genre2;
  if (keys & 0x40)
    sort_key_values.input =
        at_most(slashes_as_ampersands(port_name(record.port1) + ", " + port_name(record.port2)), 95);
}

// -modint: asks for a new internal name on standard input. At the end of
// input nothing was typed, so the name stays as it is.
bool modify_internal_name(const rom_file& file, unsigned char* image, std::uint32_t image_size,
                          std::uint32_t header_offset, const char* chip) {
  const std::uint32_t n = is(chip, "BS Add-on cart") ? 17 : 21;
  std::cout << "File: " << file.inner_name << "\n"
            << "Old ROM name is: " << internal_name_text(image, image_size, header_offset, chip) << "\n"
            << "Please enter new ROM name (limit " << n << " characters): " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  for (std::uint32_t i = 0; i < n; ++i)
    set_image_byte(image, image_size, header_offset + i, i < line.size() ? static_cast<std::uint8_t>(line[i]) : 0);
  *info_stream << "Internal Name modified.\n";
  return true;
}

analysis_result analyze(rom_file& file, bool after_repair);

// -fix: repairs a known bad dump in place and analyses the result again.
bool repair(rom_file& file, std::uint32_t header_size, unsigned char* image, std::uint32_t& image_size,
            std::uint32_t header_offset, const char* chip, std::uint32_t crc, bool block_present) {
  std::uint32_t size = image_size;
  if (!apply_fix(crc, image, size, buffer_capacity(file) - header_size)) return false;
  image_size = size;
  current_rom_index = db_find_crc(crc);
  if (block_present) {
    const rom_db_entry& record = rom_db[current_rom_index];
    fill_vexl_header(file.data, image, image_size, header_offset, chip, record.port1, record.port2);
  }
  file.size = header_size + image_size;
  analyze(file, true);
  *message_stream << "Updating fixed ROM " << file.inner_name << "\n";
  return true;
}

analysis_result analyze(rom_file& file, bool after_repair) {
  // The CSV header row, once per run, before the first entry.
  if (options.info_mode == csv_info_mode && csv_header_pending) {
    print_csv_header();
    csv_header_pending = false;
  }

  unsigned char* const data = file.data;
  const copier_header_result copier = detect_copier_header(data, file.size);
  std::uint32_t header_size = copier.size;
  const char* header_kind = copier.header_kind_text;
  unsigned char* image = data + header_size;
  std::uint32_t image_size = file.size - header_size;
  std::uint32_t mbit_count = mbit_count_of(image_size);

  // A multi-part cart is written as its parts; the file itself is neither
  // reported nor counted.
  if (options.split && split_special_cart(image, image_size, mbit_count)) return analysis_handed_over;

  const bool block_present = header_size > 0 && check_vexl_header(data, header_kind);

  interleave_kind = 0;
  const std::uint32_t header_offset = choose_internal_header(image, image_size, mbit_count);
  const char* const chip = cartridge_type_text(image, image_size, header_offset, mbit_count);
  if (block_present) restore_from_vexl_header(data, image, image_size, header_offset, chip);

  std::uint32_t crc = 0;
  bs_saved_bytes bs_bytes;
  const std::uint16_t checksum = compute_checksum(image, image_size, header_offset, chip, crc, bs_bytes);
  const std::uint16_t stored = stored_checksum(image, image_size, header_offset);
  const bool pair_valid = checksum_pair_valid(image, image_size, header_offset);
  const bool checksum_good = checksum == stored;
  current_rom_index = db_find_crc(crc);

  rom_report report{};
  compute_digests(image, image_size, report);
  restore_bs_bytes(image, image_size, header_offset, bs_bytes);

  // The nested analysis of a repaired image never repairs again.
  if (current_rom_index == 0 && options.fix && !after_repair &&
      repair(file, header_size, image, image_size, header_offset, chip, crc, block_present))
    return analysis_write_back;

  rom_db_entry& record = rom_db[current_rom_index];
  ++record.found;

  const char* company = company_text(image, image_size, header_offset);
  const std::uint32_t genre_slot = genre_find(record.parent_name);
  const char* genre1 = genre1_name(genre_slot);
  const char* genre2 = genre2_name(genre_slot);
  fill_sort_keys(company, genre1, genre2, record);

  if (show_report) {
    report.file_name = file.inner_name.c_str();
    report.internal_name = internal_name_text(image, image_size, header_offset, chip);
    report.company = company;
    report.header_kind = header_kind;
    report.header_offset = header_offset;
    report.interleave = interleave_kind;
    report.sram_kbit = sram_kbit(image, image_size, header_offset, chip);
    report.chip = chip;
    report.rom_size = rom_size_text(image_size, mbit_count);
    report.country = country_text(image, image_size, header_offset, chip);
    report.video = video_text(image, image_size, header_offset, chip);
    report.speed = rom_speed_text(image, image_size, header_offset, chip);
    report.revision = image_byte(image, image_size, header_offset + 0x1B);
    report.checksum = checksum_text(checksum, stored, pair_valid);
    report.game_code = game_code_text(image, image_size, header_offset);
    report.crc32 = crc;
    report.rom_index = current_rom_index;
    report.genre1 = genre1;
    report.genre2 = genre2;
    report.own_block = block_present ? data + vexl_header::offset : nullptr;
    write_rom_report(*info_stream, report);
  }

  // Bytes cut by -trim and added by -pad.
  const std::uint32_t excess =
      options.find_overdump ? overdump_step(image, image_size, header_offset, chip) : 0;
  const std::uint32_t padded =
      options.pad ? pad_image(image, image_size, buffer_capacity(file) - header_size) : 0;

  bool name_modified = false;
  if (options.modify_internal_name && !is(chip, "Sufami Turbo"))
    name_modified = modify_internal_name(file, image, image_size, header_offset, chip);

  if (options.remove_header && header_size > 0) {
    rom_format_code = 5;
    std::memmove(data, image, image_size);
    file.size = image_size;
    return analysis_write_back;
  }

  const bool special = options.add_special_header && (record.port1 != 0 || record.port2 != 0);
  if ((options.add_header || special) && !is(chip, "BS Add-on cart") && !is(chip, "Sufami Turbo")) {
    bool inserted = false;
    if (header_size == 0) {
      if (image_size + copier_header_size > buffer_capacity(file)) {
        // Only a file a little longer than the largest ROM, without a
        // header, gets here: it stays as it is.
        *message_stream << "No room for a copier header in " << file.inner_name << "\n";
      } else {
        std::memmove(data + copier_header_size, data, image_size);
        std::memset(data, 0, copier_header_size);
        rom_format_code = 1;
        file.size = image_size + copier_header_size;
        header_size = copier_header_size;
        image = data + header_size;
        inserted = true;
      }
    }
    if (header_size > 0) {
      const unsigned char* block = data + vexl_header::offset;
      const unsigned wanted_ports = static_cast<unsigned>(record.port1) << 4 | record.port2;
      const bool same_block =
          block_present && block[vexl_header::version] == vexl_header::current_version &&
          block[vexl_header::ports] == wanted_ports;
      if ((options.add_vexl_header || special) && pair_valid && checksum_good && !same_block) {
        fill_vexl_header(data, image, image_size, header_offset, chip, record.port1, record.port2);
        file.size = image_size + copier_header_size;
        return analysis_write_back;
      }
      if (inserted) return analysis_write_back;
    }
  }

  const bool changed = (options.deinterleave && interleave_kind != 0) || (options.trim && excess != 0) ||
                       (options.pad && padded != 0) || name_modified;
  if (!changed) return analysis_unchanged;
  file.size = header_size + image_size;
  return analysis_write_back;
}

}  // namespace

analysis_result analyze_rom(rom_file& file) { return analyze(file, false); }
