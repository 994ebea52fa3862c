/*
 * Installs the HTML preset in the report hook table. label1 opens a row with a bold, right-aligned
 * label cell. Each value hook opens a cell and captures what the analysis writes, so that the end
 * hook can pass it through html_text before closing the cell. value2_end also closes the row, and
 * a wide value spans the three columns after the label. Labels, titles and digests arrive as
 * arguments and are escaped directly.
 */
#include "vexl/analysis/report_html.h"

#include <string>

#include "vexl/analysis/report_format.h"
#include "vexl/analysis/report_formats_capture.h"
#include "vexl/analysis/report_formats_escape.h"
#include "vexl/driver/version.h"

namespace {

constexpr std::size_t digest_line_length = 64;

std::ostream& table_begin(std::ostream& out) { return out << "<table border=\"1\">\n"; }
std::ostream& table_end(std::ostream& out) { return out << "</table>\n"; }

std::ostream& cell_begin(std::ostream& out) {
  out << "<td>";
  begin_value_capture(out);
  return out;
}

std::ostream& wide_cell_begin(std::ostream& out) {
  out << "<td colspan=\"3\">";
  begin_value_capture(out);
  return out;
}

// end_value_capture gives the stream its own buffer back before the escaped text is written, so
// the text reaches the report and not the capture.
std::ostream& cell_end(std::ostream& out) { return out << html_text(end_value_capture(out)) << "</td>"; }

std::ostream& last_cell_end(std::ostream& out) {
  return out << html_text(end_value_capture(out)) << "</td></tr>\n";
}

void label1(std::ostream& out, const char* label) {
  out << "<tr><td align=\"right\"><b>" << html_text(label) << "</b></td>";
}

void label2(std::ostream& out, const char* label) { out << "<td align=\"right\"><b>" << html_text(label) << "</b></td>"; }

void section_title(std::ostream& out, const char* title) {
  out << "<tr><td colspan=\"4\" align=\"center\"><b>" << html_text(title) << "</b></td></tr>\n";
}

// A long digest breaks after 64 characters.
void hash_value(std::ostream& out, const char* label, const std::string& value) {
  label1(out, label);
  out << "<td colspan=\"3\">" << html_text(value.substr(0, digest_line_length));
  // A 128-character digest is written as 64 characters, a <br>, then the other 64; a digest of 64
  // characters or fewer gets no break.
  if (value.size() > digest_line_length) out << "<br>" << html_text(value.substr(digest_line_length));
  out << "</td></tr>\n";
}

}  // namespace

void use_html_format() {
  info_format.table_begin = table_begin;
  info_format.table_end = table_end;
  info_format.value1_begin = cell_begin;
  info_format.value1_end = cell_end;
  info_format.value2_begin = cell_begin;
  info_format.value2_end = last_cell_end;
  info_format.wide_value_begin = wide_cell_begin;
  info_format.label1 = label1;
  info_format.label2 = label2;
  info_format.section_title = section_title;
  info_format.hash_value = hash_value;
}

void write_html_log_heading(std::ostream& log) {
  log << "<h2>Quarn's SNES ROM Tools v" << version_text << "</h2>\n";
}
