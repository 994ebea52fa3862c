/*
 * Holds the report hook table with its default two-column text preset and the -info2 changes to
 * it. In the default layout a row is label1, a first value padded to 22 columns plus a blank, then
 * label2 and a second value ending in a newline. Labels are right-aligned in 11 and 9 columns.
 * Other presets overwrite slots of this same global table.
 */
#include "vexl/analysis/report_format.h"

#include <cstring>
#include <iomanip>

namespace {

std::ostream& pass_through(std::ostream& out) { return out; }
void end_nothing(std::ostream&) {}
std::ostream& write_newline(std::ostream& out) { return out << '\n'; }
std::ostream& write_blank(std::ostream& out) { return out << ' '; }
// std::setw applies only to the next output, so this pads just the value written right after the
// manipulator.
std::ostream& left_in_22(std::ostream& out) { return out << std::left << std::setw(22); }

void text_label1(std::ostream& out, const char* label) {
  // An "Error" label is replaced by a four-space indent, so error lines carry no label column.
  if (std::strcmp(label, "Error") == 0) {
    out << "    ";
    return;
  }
  out << std::right << std::setw(11) << label << ": ";
}

void text_label2(std::ostream& out, const char* label) { out << std::right << std::setw(9) << label << ": "; }

void text_section_title(std::ostream& out, const char* title) {
  const std::size_t n = std::strlen(title);
  // Titles of 60 characters or more get no dashes. Otherwise the odd dash goes to the right: a
  // 7-character title gets 26 dashes on the left and 27 on the right.
  const std::size_t fill = n < 60 ? 60 - n : 0;
  const std::size_t w1 = fill / 2, w2 = fill - w1;
  out << std::string(w1, '-') << title << std::string(w2, '-') << '\n';
}

void text_hash_value(std::ostream& out, const char* label, const std::string& value) {
  // Called through the table, so the label follows whichever label1 hook is installed.
  info_format.label1(out, label);
  if (value.size() <= 64) {
    out << value << '\n';
    return;
  }
  // The second line is indented 13 blanks, the width of an 11-column label plus ": ".
  out << value.substr(0, 64) << '\n' << std::string(13, ' ') << value.substr(64) << '\n';
}

void whole_hash_value(std::ostream& out, const char* label, const std::string& value) {
  info_format.label1(out, label);
  out << value << '\n';
}

}  // namespace

info_format_table info_format = {
    pass_through,     // begin_entry
    end_nothing,      // end_entry
    pass_through,     // table_begin
    write_newline,    // table_end: one empty line between entries
    left_in_22,       // value1_begin
    write_blank,      // value1_end
    pass_through,     // value2_begin
    write_newline,    // value2_end
    pass_through,     // wide_value_begin
    text_label1,      // label1
    text_label2,      // label2
    text_section_title,
    text_hash_value,
};

void use_info2_format() {
  info_format.value1_begin = pass_through;
  info_format.value1_end = write_newline;
  // Copies label1 as it stands, so under the default preset both labels are aligned in 11 columns.
  info_format.label2 = info_format.label1;
  info_format.hash_value = whole_hash_value;
}
