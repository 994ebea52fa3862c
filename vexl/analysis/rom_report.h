// The ROM report: one entry per analysed file, written through the
// info_format hooks so that every report format shows the same rows.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The digest rows in report order; a row is shown when its text is not
// empty.
enum report_digest : unsigned {
  report_md5,
  report_ripemd160,
  report_sha1,
  report_sha256,
  report_sha512,
  report_tiger,
  report_whirlpool,
  report_digest_count,
};

// What one file's analysis found, as the report shows it. The texts are
// borrowed and must stay valid while the entry is written.
struct rom_report {
  const char* file_name;      // the name inside the container; shown without directories
  const char* internal_name;  // internal_name_text
  const char* company;        // company_text
  const char* header_kind;    // header_kind_text
  std::uint32_t header_offset;
  std::uint32_t interleave;   // interleave_kind
  std::uint32_t sram_kbit;
  const char* chip;           // rom_chip_text
  std::string rom_size;       // rom_size_text
  const char* country;
  const char* video;
  const char* speed;
  std::uint8_t revision;      // internal header byte 0x1B
  std::string checksum;       // checksum_text
  const char* game_code;
  std::uint32_t crc32;
  std::string digests[report_digest_count];
  std::uint32_t rom_index;    // current_rom_index
  const char* genre1;         // of the record at rom_index
  const char* genre2;
  const unsigned char* own_block;  // the valid own block in the copier header, or null
};

// Writes the entry to `out` (info_stream) through info_format.
void write_rom_report(std::ostream& out, const rom_report& report);
