/*
 * Writes one report entry from a rom_report: the internal-header rows, the hashes, the database
 * match and the optional VEXL block, in that fixed order. Every row goes through the info_format
 * hooks, so each format receives the same sequence of calls. The header table threads the stream
 * each helper returns into the next row. The later sections write straight to the entry stream. In
 * CSV mode the not-found hints are skipped and a missing block adds three empty cells, which keeps
 * the column count the same.
 */
#include "vexl/analysis/rom_report.h"

#include "vexl/analysis/header_fields.h"
#include "vexl/analysis/report_format.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/vexl_header.h"
#include "vexl/digest/hex_text.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/global_state.h"

namespace {

// A first-column value goes out as one string: the text preset's width
// applies to the next single output only.
std::ostream& two_columns(std::ostream& out, const char* label1, const std::string& value1, const char* label2,
                          const std::string& value2) {
  info_format.label1(out, label1);
  // The second column continues on the stream the first column's writes returned, not on the
  // original.
  std::ostream& after1 = out << info_format.value1_begin << value1 << info_format.value1_end;
  info_format.label2(after1, label2);
  return after1 << info_format.value2_begin << value2 << info_format.value2_end;
}

std::ostream& full_width(std::ostream& out, const char* label, const std::string& value) {
  info_format.label1(out, label);
  return out << info_format.wide_value_begin << value << info_format.value2_end;
}

const char* const digest_labels[report_digest_count] = {"MD5",     "RIPEMD",  "SHA-1",    "SHA-256",
                                                         "SHA-512", "Tiger",   "Whirlpool"};

}  // namespace

void write_rom_report(std::ostream& out, const rom_report& r) {
  std::ostream& entry = info_format.begin_entry(out);
  // Each row helper returns the stream to continue on, so t is reassigned after every row.
  std::ostream* t = &info_format.table_begin(entry);

  info_format.section_title(*t, "Internal ROM Info");
  // base_name can give null, which shows as an empty file name.
  const char* file = base_name(r.file_name);
  t = &full_width(*t, "File", file ? file : "");
  t = &two_columns(*t, "Name", r.internal_name, "Company", r.company);
  // The bank text gets "ROM" appended, so a HiROM header shows as "HiROM".
  t = &two_columns(*t, "Header", r.header_kind, "Bank", std::string(bank_text(r.header_offset)) + "ROM");
  // Guards the nine-name table against an interleave kind it has no text for.
  const char* interleave = r.interleave < 9 ? interleave_names[r.interleave] : "";
  t = &two_columns(*t, "Interleaved", interleave, "SRAM", std::to_string(r.sram_kbit) + " Kb");
  t = &two_columns(*t, "Type", r.chip, "ROM", r.rom_size);
  t = &two_columns(*t, "Country", r.country, "Video", r.video);
  t = &two_columns(*t, "ROM Speed", r.speed, "Revision", revision_text_of(r.revision));
  two_columns(*t, "Checksum", r.checksum, "Game Code", r.game_code);

  info_format.section_title(entry, "Hashes");
  full_width(entry, "CRC32", hex_text_32(r.crc32, 8));
  for (unsigned i = 0; i < report_digest_count; ++i)
    if (!r.digests[i].empty()) info_format.hash_value(entry, digest_labels[i], r.digests[i]);

  info_format.section_title(entry, "Database");
  // In CSV mode a not-found file still takes the else branch and writes slot 0's record. That
  // keeps the database columns present in every row.
  if (r.rom_index == 0 && options.info_mode != info_csv) {
    full_width(entry, "Error", "ROM wasn't found in the database (possible bad dump).");
    // The hint appears only when neither repair search was requested for this run.
    if (!options.find_overdump && !options.fix) {
      full_width(entry, "Error", "You can try using -fix or -findover to see if the");
      full_width(entry, "Error", "file has been slightly altered in a rectifiable way.");
    }
  } else {
    const rom_db_entry& record = rom_db[r.rom_index];
    full_width(entry, "Name", record.full_name);
    two_columns(entry, "Country", country_name(record.country), "Revision", revision_text_of(record.revision));
    two_columns(entry, "Port 1", port_name(record.port1), "Port 2", port_name(record.port2));
    two_columns(entry, "Genre 1", r.genre1, "Genre 2", r.genre2);
  }

  if (r.own_block) {
    const std::uint8_t version = r.own_block[vexl_header::version];
    const std::uint8_t ports = r.own_block[vexl_header::ports];
    info_format.section_title(entry, "VEXL Header");
    // The version byte holds tenths, so 12 shows as "1.2".
    full_width(entry, "Version", std::to_string(version / 10) + "." + std::to_string(version % 10));
    // The high nibble is port 1 and the low nibble port 2, each read through the same code table
    // as the database ports.
    two_columns(entry, "Port 1", port_name(ports >> 4), "Port 2", port_name(ports & 0x0F));
  } else if (options.info_mode == info_csv) {
    entry << ",,,";  // the block's three empty cells
  }

  info_format.table_end(entry);
  info_format.end_entry(entry);
}
