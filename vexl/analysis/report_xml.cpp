#include "vexl/analysis/report_xml.h"

#include <cctype>
#include <sstream>
#include <string>

#include "vexl/analysis/report_format.h"
#include "vexl/analysis/report_formats_capture.h"
#include "vexl/analysis/report_formats_escape.h"
#include "vexl/driver/version.h"

namespace {

// The writer's state lives for the run. An entry is gathered in
// entry_text and goes to the report stream whole, at its end.
std::ostream* saved_info_stream = nullptr;
std::ostringstream entry_text;
std::string current_tag;    // element name made from the last label
bool section_open = false;  // a Section element of the current entry is open

std::ostream& begin_entry(std::ostream& out) {
  saved_info_stream = &out;
  end_value_capture(entry_text);  // left over from an entry that was cut short
  entry_text.str(std::string());
  entry_text.clear();
  section_open = false;
  return entry_text;
}

void end_entry(std::ostream&) {
  if (saved_info_stream) *saved_info_stream << entry_text.str();
  entry_text.str(std::string());
}

std::ostream& table_begin(std::ostream& out) { return out << "<Entry>\n"; }

std::ostream& table_end(std::ostream& out) {
  if (section_open) out << "  </Section>\n";
  section_open = false;
  return out << "</Entry>\n\n";
}

std::ostream& value_begin(std::ostream& out) {
  out << "    <" << current_tag << '>';
  begin_value_capture(out);
  return out;
}

std::ostream& value_end(std::ostream& out) {
  return out << xml_text(end_value_capture(out)) << "</" << current_tag << ">\n";
}

// "ROM Speed" names the element ROMSpeed.
void label(std::ostream&, const char* text) {
  current_tag.clear();
  for (const char* p = text; *p; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) current_tag += *p;
}

void section_title(std::ostream& out, const char* title) {
  if (section_open) out << "  </Section>\n";
  out << "  <Section type=\"" << xml_attribute(title) << "\">\n";
  section_open = true;
}

void hash_value(std::ostream& out, const char* text, const std::string& value) {
  label(out, text);
  out << "    <" << current_tag << '>' << xml_text(value) << "</" << current_tag << ">\n";
}

}  // namespace

void use_xml_format() {
  info_format.begin_entry = begin_entry;
  info_format.end_entry = end_entry;
  info_format.table_begin = table_begin;
  info_format.table_end = table_end;
  info_format.value1_begin = value_begin;
  info_format.value1_end = value_end;
  info_format.value2_begin = value_begin;
  info_format.value2_end = value_end;
  info_format.wide_value_begin = value_begin;
  info_format.label1 = label;
  info_format.label2 = label;
  info_format.section_title = section_title;
  info_format.hash_value = hash_value;
}

void write_xml_report_begin(std::ostream& report) { report << "<VEXL version=\"" << version_text << "\">\n\n"; }

void write_xml_report_end(std::ostream& report) { report << "</VEXL>\n"; }
