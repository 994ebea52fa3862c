/*
 * Builds a ROM's file name from its database record. The options choose between the 8.3 short name
 * and the full name with its country and revision suffix. The result is made one path component
 * and appended to the caller's buffer.
 */
#include "vexl/driver/rom_names.h"

#include <cctype>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/format_extension.h"
#include "vexl/driver/global_state.h"

namespace {

// Their stored 8.3 names already end in ".SFC" or ".BIN".
bool has_own_extension(const rom_db_entry& record) {
  return record.crc32 == same_game_crc || record.crc32 == g_next_crc || record.crc32 == sufami_bios_crc;
}

bool is_container_code(std::uint8_t code) { return code >= format_zrk && code <= format_zip; }

}  // namespace

void spaces_to_underscores(std::string& text) {
  for (char& c : text)
    if (c == ' ') c = '_';
}

std::string name_stem(const std::string& path) {
  const std::string name = base_name(path.c_str());
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void build_db_filename(std::string& buffer, std::uint8_t code) {
  // An index past the database falls back to record 0.
  const rom_db_entry& record = rom_db[current_rom_index < rom_db_count ? current_rom_index : 0];
  std::string name;
  if (has_own_extension(record)) {
    name = record.short_name;
    // Only container codes replace the stored extension, its last three characters; other codes
    // keep it as stored.
    if (is_container_code(code) && name.size() >= 3) name.replace(name.size() - 3, 3, output_extension(code));
    mend_path_component(name);
    buffer += name;
    return;
  }
  if (options.rename_83) {
    name = record.short_name;
    // Upper-cased unless lower_ext is set, so "game" becomes "GAME".
    if (!options.lower_ext)
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else {
    // Starts empty, so the full name gets only what append_country_revision adds.
    char suffix[32] = "";
    append_country_revision(suffix, record.country, record.revision);
    name = std::string(record.full_name) + suffix;
    if (options.no_spaces) spaces_to_underscores(name);
  }
  mend_path_component(name);
  buffer += name;
  buffer += '.';
  buffer += output_extension(code);
}
