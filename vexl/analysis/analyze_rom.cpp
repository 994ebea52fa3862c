/*
 * Runs the analysis of one loaded file in place. It finds the copier header and the internal
 * header, names the cartridge type, computes the checksum, CRC-32 and the requested digests,
 * matches the database, prints the report and applies the header and name changes the options ask
 * for. analyze is the single pass; repair calls it again with after_repair set, while the loaded_*
 * results keep what the file itself holds. image_facts carries what the pass learned to
 * write_report and add_copier_header. Any growth is bounded by buffer_capacity.
 */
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
#include "vexl/analysis/multipart_cart.h"
#include "vexl/analysis/vexl_header.h"
#include "vexl/digest/digest_table.h"
#include "vexl/digest/hex_text.h"
#include "vexl/digest/md5.h"
#include "vexl/driver/format_extension.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/sort_keys.h"
#include "vexl/files/load_buffer.h"

namespace {

bool is(const char* text, const char* wanted) { return std::strcmp(text, wanted) == 0; }

// Room behind file.data that the image may grow into.
std::uint32_t buffer_capacity(const rom_file& file) {
  // Only a file lying at the start of the shared load buffer may grow into the buffer's spare
  // bytes; any other buffer counts as full. For example, a 1 MB file at a 4 MB load buffer may
  // grow to 4 MB.
  if (file.data == load_buffer.data && load_buffer.capacity >= file.size) return load_buffer.capacity;
  return file.size;
}

std::string md5_text(const unsigned char* image, std::uint32_t image_size, std::uint64_t digest[2]) {
  md5_digest(image, image_size, digest);
  std::string text;
  for (int word = 0; word < 2; ++word)
    for (int shift = 60; shift >= 0; shift -= 4) text += hex_digit(static_cast<unsigned>(digest[word] >> shift));
  return text;
}

// The requested digests of the image as it stands; drops a CRC-32 match
// whose MD5 differs from the record's.
void compute_digests(const unsigned char* image, std::uint32_t image_size, rom_report& report) {
  if (options.hash_md5) {
    std::uint64_t md5[2];
    report.digests[report_md5] = md5_text(image, image_size, md5);
    const rom_db_entry& record = rom_db[current_rom_index];
    // A CRC-32 hit whose MD5 disagrees with the record falls back to slot 0, the "not in the
    // database" slot.
    if (md5[0] != record.md5_high || md5[1] != record.md5_low) current_rom_index = 0;
  }
  // Pairs each option flag with its digest row and report slot, so one loop serves all six
  // digests.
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
  if (keys & sort_by_publisher)
    sort_key_values.publisher = company[0] == '?' ? "Unknown" : at_most(slashes_as_ampersands(company), 63);
  if (keys & sort_by_genres)
    sort_key_values.genres = at_most(is(genre2, "None") ? genre1 : std::string(genre1) + ", " + genre2, 95);
  if (keys & sort_by_genre1) sort_key_values.genre1 = genre1;
  if (keys & sort_by_genre2) sort_key_values.genre2 = genre2;
  if (keys & sort_by_input)
    sort_key_values.input =
        at_most(slashes_as_ampersands(port_name(record.port1) + ", " + port_name(record.port2)), 95);
}

// -modint: asks for a new internal name on standard input. At the end of
// input nothing was typed, so the name stays as it is.
bool modify_internal_name(const rom_file& file, unsigned char* image, std::uint32_t image_size,
                          std::uint32_t header_offset, const char* chip) {
  // BS add-on carts take a 17-byte name; every other cart takes internal_header::name_length
  // bytes.
  const std::uint32_t n = is(chip, "BS Add-on cart") ? 17 : internal_header::name_length;
  std::cout << "File: " << file.inner_name << "\n"
            << "Old ROM name is: " << internal_name_text(image, image_size, header_offset, chip) << "\n"
            << "Please enter new ROM name (limit " << n << " characters): " << std::flush;
  std::string line;
  // At end of input the header is left untouched and false is returned.
  if (!std::getline(std::cin, line)) return false;
  // Drops the carriage return that CRLF line ends leave behind.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Writes exactly n bytes: input longer than n is cut, and a shorter name is filled with zero
  // bytes. For example, "ABC" with n = 21 gives A, B, C and 18 zeros.
  for (std::uint32_t i = 0; i < n; ++i)
    set_image_byte(image, image_size, header_offset + i, i < line.size() ? static_cast<std::uint8_t>(line[i]) : 0);
  *info_stream << "Internal Name modified.\n";
  return true;
}

// Declared ahead because repair runs the analysis again on the repaired image.
analysis_result analyze(rom_file& file, bool after_repair);

// -fix: repairs a known bad dump in place and analyses the result again.
bool repair(rom_file& file, std::uint32_t header_size, unsigned char* image, std::uint32_t& image_size,
            std::uint32_t header_offset, const char* chip, std::uint32_t crc, bool block_present) {
  std::uint32_t size = image_size;
  // The fix may lengthen the image, but only into the buffer room behind the copier header. False
  // means no fix applied, and the caller goes on with the image as loaded.
  if (!apply_fix(crc, image, size, buffer_capacity(file) - header_size)) return false;
  image_size = size;
  current_rom_index = db_find_crc(crc);
  if (block_present) {
    const rom_db_entry& record = rom_db[current_rom_index];
    // The own block is rebuilt with the ports of the record found by the bad dump's CRC.
    fill_vexl_header(file.data, image, image_size, header_offset, chip, record.port1, record.port2);
  }
  // file.size must cover the repaired length before the nested pass reads it.
  file.size = header_size + image_size;
  // The nested pass prints the report and sets the results for the repaired image. Its answer is
  // dropped, because a successful repair is always written back.
  analyze(file, true);
  *message_stream << "Updating fixed ROM " << file.inner_name << "\n";
  return true;
}

// The image as the analysis finds it: where it lies behind the copier
// header and what its internal header says.
struct image_facts {
  unsigned char* data;  // the file's bytes, copier header first
  std::uint32_t header_size;
  const char* header_kind;
  unsigned char* image;
  std::uint32_t image_size;
  std::uint32_t mbit_count;
  // Set only when a copier header exists and check_vexl_header accepts its block.
  bool block_present;  // the copier header holds a valid own block
  // The offset of the internal header inside the image, not inside the file.
  std::uint32_t header_offset;
  const char* chip;
  std::uint32_t crc;
  std::uint16_t checksum;  // as computed
  std::uint16_t stored;    // as the internal header has it
  bool pair_valid;
};

void write_report(const rom_file& file, const image_facts& f, const char* company, const char* genre1,
                  const char* genre2, rom_report& report) {
  report.file_name = file.inner_name.c_str();
  report.internal_name = internal_name_text(f.image, f.image_size, f.header_offset, f.chip);
  report.company = company;
  report.header_kind = f.header_kind;
  report.header_offset = f.header_offset;
  report.interleave = interleave_kind;
  report.sram_kbit = sram_kbit(f.image, f.image_size, f.header_offset, f.chip);
  report.chip = f.chip;
  report.rom_size = rom_size_text(f.image_size, f.mbit_count);
  report.country = country_text(f.image, f.image_size, f.header_offset, f.chip);
  report.video = video_text(f.image, f.image_size, f.header_offset, f.chip);
  report.speed = rom_speed_text(f.image, f.image_size, f.header_offset, f.chip);
  report.revision = image_byte(f.image, f.image_size, f.header_offset + internal_header::revision);
  report.checksum = checksum_text(f.checksum, f.stored, f.pair_valid);
  report.game_code = game_code_text(f.image, f.image_size, f.header_offset);
  report.crc32 = f.crc;
  report.rom_index = current_rom_index;
  report.genre1 = genre1;
  report.genre2 = genre2;
  // The report shows the own block only when it was valid, and gets null otherwise.
  report.own_block = f.block_present ? f.data + vexl_header::offset : nullptr;
  write_rom_report(*info_stream, report);
}

// -addhead, -addvexl, -addspec: puts a copier header in front of a
// headerless image and, as asked, the own block into the copier header.
// True when the file must be written back.
bool add_copier_header(rom_file& file, const image_facts& f, const rom_db_entry& record) {
  // -addspec applies only to records that have a port value.
  const bool special = options.add_special_header && (record.port1 != 0 || record.port2 != 0);
  // BS add-on and Sufami Turbo images never get a copier header.
  if (!(options.add_header || special) || is(f.chip, "BS Add-on cart") || is(f.chip, "Sufami Turbo")) return false;
  unsigned char* const data = f.data;
  unsigned char* image = f.image;
  bool inserted = false;
  if (f.header_size == 0) {
    if (f.image_size + copier_header_size > buffer_capacity(file)) {
      // Only a file a little longer than the largest ROM, without a
      // header, gets here: it stays as it is.
      *message_stream << "No room for a copier header in " << file.inner_name << "\n";
      return false;
    }
    // memmove is needed because the image moves over itself. The freed front bytes are zeroed, and
    // the format becomes SMC.
    std::memmove(data + copier_header_size, data, f.image_size);
    std::memset(data, 0, copier_header_size);
    rom_format_code = format_smc;
    file.size = f.image_size + copier_header_size;
    image = data + copier_header_size;
    inserted = true;
  }
  const unsigned char* block = data + vexl_header::offset;
  // port1 goes in the high nibble; for example, ports 2 and 5 give 0x25.
  const unsigned wanted_ports = static_cast<unsigned>(record.port1) << 4 | record.port2;
  // An own block that already has the current version and the same ports is not written again.
  const bool same_block = f.block_present && block[vexl_header::version] == vexl_header::current_version &&
                          block[vexl_header::ports] == wanted_ports;
  // The block is written only when the stored checksum equals the computed one and its complement
  // is valid.
  if ((options.add_vexl_header || special) && f.pair_valid && f.checksum == f.stored && !same_block) {
    fill_vexl_header(data, image, f.image_size, f.header_offset, f.chip, record.port1, record.port2);
    file.size = f.image_size + copier_header_size;
    return true;
  }
  // A header inserted without a block still has to be written back.
  return inserted;
}

analysis_result analyze(rom_file& file, bool after_repair) {
  // The CSV header row, once per run, before the first entry.
  if (options.info_mode == info_csv && csv_header_pending) {
    print_csv_header();
    csv_header_pending = false;
  }

  image_facts f{};
  f.data = file.data;
  const copier_header_result copier = detect_copier_header(f.data, file.size);
  f.header_size = copier.size;
  f.header_kind = copier.header_kind_text;
  f.image = f.data + f.header_size;
  f.image_size = file.size - f.header_size;
  f.mbit_count = mbit_count_of(f.image_size);

  // A multi-part cart is written as its parts; the file itself is neither
  // reported nor counted.
  if (options.split && split_special_cart(f.image, f.image_size, f.mbit_count)) return analysis_handed_over;

  // An own block is looked for only inside a copier header.
  f.block_present = f.header_size > 0 && check_vexl_header(f.data, f.header_kind);

  // interleave_kind is read after the call returns, so it starts at 0 for each file.
  interleave_kind = 0;
  f.header_offset = choose_internal_header(f.image, f.image_size, f.mbit_count);
  f.chip = cartridge_type_text(f.image, f.image_size, f.header_offset, f.mbit_count);
  // A repaired image is analysed again; the file still holds the original.
  if (!after_repair) loaded_format_code = rom_format_code;
  // The own block's saved values are restored before the checksum is computed, so the checksum
  // covers them.
  if (f.block_present) restore_from_vexl_header(f.data, f.image, f.image_size, f.header_offset, f.chip);

  f.crc = 0;
  bs_saved_bytes bs_bytes;
  f.checksum = compute_checksum(f.image, f.image_size, f.header_offset, f.chip, f.crc, bs_bytes);
  f.stored = stored_checksum(f.image, f.image_size, f.header_offset);
  f.pair_valid = checksum_pair_valid(f.image, f.image_size, f.header_offset);
  current_rom_index = db_find_crc(f.crc);

  rom_report report{};
  compute_digests(f.image, f.image_size, report);
  // The bytes compute_checksum set aside for BS carts are put back only after the digests. The
  // digests therefore read the image in the state the CRC-32 saw it.
  restore_bs_bytes(f.image, f.image_size, f.header_offset, bs_bytes);

  // Only the first pass records what the loaded file holds.
  if (!after_repair) loaded_rom_index = current_rom_index;
  // The nested analysis of a repaired image never repairs again.
  if (current_rom_index == 0 && options.fix && !after_repair &&
      repair(file, f.header_size, f.image, f.image_size, f.header_offset, f.chip, f.crc, f.block_present))
    return analysis_write_back;

  rom_db_entry& record = rom_db[current_rom_index];
  // Counts the sightings of each record; unmatched images count on slot 0.
  ++record.found;

  const char* company = company_text(f.image, f.image_size, f.header_offset);
  const std::uint32_t genre_slot = genre_find(record.parent_name);
  const char* genre1 = genre1_name(genre_slot);
  const char* genre2 = genre2_name(genre_slot);
  fill_sort_keys(company, genre1, genre2, record);

  if (show_report) write_report(file, f, company, genre1, genre2, report);

  // Bytes cut by -trim and added by -pad.
  const std::uint32_t excess =
      options.find_overdump ? overdump_step(f.image, f.image_size, f.header_offset, f.chip) : 0;
  const std::uint32_t padded =
      options.pad ? pad_image(f.image, f.image_size, buffer_capacity(file) - f.header_size) : 0;

  bool name_modified = false;
  if (options.modify_internal_name && !is(f.chip, "Sufami Turbo"))
    name_modified = modify_internal_name(file, f.image, f.image_size, f.header_offset, f.chip);

  // Removing the header moves the image to the buffer start and returns at once, so -addhead and
  // the other changes are not applied in the same run.
  if (options.remove_header && f.header_size > 0) {
    rom_format_code = format_sfc;
    std::memmove(f.data, f.image, f.image_size);
    file.size = f.image_size;
    return analysis_write_back;
  }

  if (add_copier_header(file, f, record)) return analysis_write_back;

  // The file is written back only when one of these options changed the image.
  const bool changed = (options.deinterleave && interleave_kind != 0) || (options.trim && excess != 0) ||
                       (options.pad && padded != 0) || name_modified;
  if (!changed) return analysis_unchanged;
  file.size = f.header_size + f.image_size;
  return analysis_write_back;
}

}  // namespace

// The public entry is always a first pass, which records the loaded_* results and may repair.
analysis_result analyze_rom(rom_file& file) { return analyze(file, false); }
