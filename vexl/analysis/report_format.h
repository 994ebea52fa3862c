// The table of output hooks every ROM report is written through, and the
// two text presets: the default two-column text and one field per line.
#pragma once

#include <ostream>
#include <string>

using stream_hook = std::ostream& (*)(std::ostream&);

struct info_format_table {
  std::ostream& (*begin_entry)(std::ostream& out);  // returns the stream of the entry
  void (*end_entry)(std::ostream& entry);
  stream_hook table_begin;
  stream_hook table_end;
  // Manipulators around values: `out << value1_begin << value << value1_end`.
  stream_hook value1_begin;
  stream_hook value1_end;
  stream_hook value2_begin;
  stream_hook value2_end;  // also ends a full-width row
  stream_hook wide_value_begin;
  void (*label1)(std::ostream& out, const char* label);
  void (*label2)(std::ostream& out, const char* label);
  void (*section_title)(std::ostream& out, const char* title);
  void (*hash_value)(std::ostream& out, const char* label, const std::string& value);
};

// Holds the default text preset from program start; the batch set-up
// installs at most one other preset before the first file.
extern info_format_table info_format;

// One field per line (-info2): changes four slots of the table as it stands.
void use_info2_format();
