#include "vexl/driver/save_rename.h"

#include <ostream>

#include "vexl/driver/global_state.h"
#include "vexl/driver/rom_names.h"

namespace {

std::string script_word(const std::string& stem) {
  std::string word = "\"";
  // stemswap reads no options, but a leading '-' would read as one to
  // anything else put in its place.
  if (!stem.empty() && stem[0] == '-') word += "./";
  for (const char c : stem) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') word += '\\';
    word += c;
  }
  word += ".\"";
  return word;
}

}  // namespace

std::string saveren_line(const std::string& old_stem, const std::string& new_stem) {
  return "stemswap " + script_word(old_stem) + " " + script_word(new_stem) + "\n";
}

void write_saveren_line(const std::string& old_path, const std::string& new_path) {
  if (saveren_stream == nullptr) return;
  const std::string old_stem = name_stem(old_path);
  const std::string new_stem = name_stem(new_path);
  if (old_stem == new_stem) return;
  // An empty stem would hand stemswap the base ".", whose family is every
  // hidden file of the directory.
  if (old_stem.empty() || new_stem.empty()) {
    *message_stream << "No save rename line for " << old_path << ": its name has no stem" << std::endl;
    return;
  }
  *saveren_stream << saveren_line(old_stem, new_stem) << std::flush;
}
