/*
 * Turns the report hooks into CSV writers. Each value's begin hook writes an opening quote and
 * then captures what the analysis writes, and its end hook escapes the captured text with
 * csv_field and closes the field. Labels and section titles write nothing, so an entry line is
 * only its values in the order the analysis writes them.
 */
#include "vexl/analysis/report_csv.h"

#include <ostream>
#include <string>

#include "vexl/analysis/report_format.h"
#include "vexl/analysis/report_formats_capture.h"
#include "vexl/analysis/report_formats_escape.h"
#include "vexl/driver/global_state.h"

bool csv_header_pending = true;

namespace {

// The opening quote is written before the capture starts, so it is not escaped; everything written
// after it, up to field_end, lands in the capture buffer.
std::ostream& field_begin(std::ostream& out) {
  out << '"';
  begin_value_capture(out);
  return out;
}

// end_value_capture gives the stream its own buffer back first, so the escaped text and the
// closing quote reach the report: a captured a"b is written as "a""b", with its comma.
std::ostream& field_end(std::ostream& out) { return out << csv_field(end_value_capture(out)) << "\","; }

// Labels and titles are the header row's business.
void no_text(std::ostream&, const char*) {}

// Digests arrive whole as an argument, not through the capture, so they are escaped and quoted
// here directly; their label is dropped like every other label.
void hash_value(std::ostream& out, const char*, const std::string& value) {
  out << '"' << csv_field(value) << "\",";
}

}  // namespace

void use_csv_format() {
  // value1_end and value2_end are the same hook, so every value, the last of a line included, ends
  // in a comma.
  info_format.value1_begin = field_begin;
  info_format.value1_end = field_end;
  info_format.value2_begin = field_begin;
  info_format.value2_end = field_end;
  info_format.wide_value_begin = field_begin;
  info_format.label1 = no_text;
  info_format.label2 = no_text;
  info_format.section_title = no_text;
  info_format.hash_value = hash_value;
}

void print_csv_header() {
  std::ostream& out = *info_stream;
  for (const char* name : {"File", "Internal Name", "Company", "Header", "Bank", "Interleaved", "SRAM", "Type", "ROM",
                           "Country", "Video", "ROM Speed", "Revision", "Checksum", "Game Code", "CRC32"})
    out << name << ',';
  const struct {
    std::uint8_t requested;
    const char* name;
  } digests[] = {
      {options.hash_md5, "MD5"},         {options.hash_ripemd, "RIPEMD"}, {options.hash_sha1, "SHA-1"},
      {options.hash_sha256, "SHA-256"},  {options.hash_sha512, "SHA-512"}, {options.hash_tiger, "Tiger"},
      {options.hash_whirlpool, "Whirlpool"},
  };
  // A digest column is written only when its option byte is nonzero; the order of the array is the
  // column order.
  for (const auto& digest : digests)
    if (digest.requested) out << digest.name << ',';
  for (const char* name : {"DB - Name", "DB - Country", "DB - Revision", "DB - Port 1", "DB - Port 2", "DB - Genre 1",
                           "DB - Genre 2", "VHead - Version", "VHead - Port 1", "VHead - Port 2"})
    out << name << ',';
  out << '\n';
}
