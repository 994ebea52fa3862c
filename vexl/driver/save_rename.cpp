#include "vexl/driver/save_rename.h"

#include <ostream>

#include "vexl/driver/global_state.h"
#include "vexl/driver/rom_names.h"

namespace {

// One shell word in double quotes that sh passes unchanged.
std::string script_word(const std::string& text) {
  std::string word = "\"";
  // Neither stemswap nor cd should take a leading '-' for an option.
  if (!text.empty() && text[0] == '-') word += "./";
  for (const char c : text) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') word += '\\';
    word += c;
  }
  word += '"';
  return word;
}

// The folder of a path without its last '/': empty for a bare name, "/" for
// a file in the root.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::size_t end = slash;
  while (end > 0 && path[end - 1] == '/') --end;
  return end == 0 ? std::string("/") : path.substr(0, end);
}

// The folder of a ROM as the script sees it. The script lies in the folder
// the run started in; the -r walk handles each file by its bare name from
// inside its folder (walk_dir), so such a folder is first made whole and
// then, below the start, relative again.
std::string script_folder(const std::string& path) {
  std::string folder = folder_of(path);
  if (walk_dir == nullptr || start_dir == nullptr || (!folder.empty() && folder[0] == '/')) return folder;
  std::string whole = walk_dir;
  if (!folder.empty()) whole += (whole.back() == '/' ? "" : "/") + folder;
  std::string start = start_dir;
  if (whole == start) return std::string();
  if (start.back() != '/') start += '/';
  return whole.compare(0, start.size(), start) == 0 ? whole.substr(start.size()) : whole;
}

}  // namespace

std::string saveren_line(const std::string& old_stem, const std::string& new_stem, const std::string& folder) {
  const std::string swap = "stemswap " + script_word(old_stem + ".") + " " + script_word(new_stem + ".");
  if (folder.empty() || folder == ".") return swap + "\n";
  // A subshell, so that the next line starts from the script's folder again.
  return "(cd " + script_word(folder) + " && " + swap + ")\n";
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
  *saveren_stream << saveren_line(old_stem, new_stem, script_folder(old_path)) << std::flush;
}
