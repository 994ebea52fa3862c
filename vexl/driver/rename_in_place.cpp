/*
 * Gives a recognised ROM its database name in its own directory, using build_db_filename for the
 * target. When that name is the file's own, a conversion rewrites the file in place and a plain
 * rename does nothing. Otherwise convert_into writes the new container under the new name, or
 * rename_if_absent moves the file. Each change of name is reported and, with save_renames,
 * recorded in the save-rename script.
 */
#include "vexl/driver/rename_in_place.h"

#include <ostream>
#include <string>

#include "vexl/digest/path_helpers.h"
#include "vexl/driver/container_change.h"
#include "vexl/driver/pipeline.h"
#include "vexl/driver/rom_names.h"
#include "vexl/driver/save_rename.h"
#include "vexl/files/file_actions.h"
#include "vexl/files/seen_files.h"
#include "vexl/files/write_rom.h"

renamed_file rename_in_place(const char* path, std::uint8_t code, bool converting) {
  const std::string old_path = path;
  const std::size_t slash = old_path.rfind('/');
  // The prefix keeps its trailing slash, so "roms/a.smc" gives "roms/" and a bare "a.smc" gives
  // "".
  std::string new_path = slash == std::string::npos ? std::string() : old_path.substr(0, slash + 1);
  build_db_filename(new_path, code);
  if (new_path == old_path) {
    if (converting) {
      // Same name, new contents: an ordinary rewrite.
      rom_file rom = current_rom;
      rom.file_name = old_path;
      write_rom_file(rom);
      mark_handled(old_path);
    }
    return {old_path, converting};
  }

  if (converting) {
    const conversion_outcome done = convert_into(old_path, new_path);
    if (done.result == conversion_result::name_taken) {
      *message_stream << "Error renaming " << old_path << " to " << new_path << std::endl;
      return {old_path, false};
    }
    // The new file exists but the old one stayed, so no message and no script line are written.
    if (!done.old_removed) return {new_path, true};
    if (done.result == conversion_result::written)
      *message_stream << "Renamed " << base_name(old_path.c_str()) << " to " << base_name(new_path.c_str())
                      << std::endl;
  } else if (rename_if_absent(old_path, new_path)) {
    *message_stream << "Renamed " << base_name(old_path.c_str()) << " to " << base_name(new_path.c_str()) << std::endl;
  } else {
    *message_stream << "Error renaming " << old_path << " to " << new_path << std::endl;
    return {old_path, false};
  }
  if (options.save_renames) write_saveren_line(old_path, new_path);
  return {new_path, true};
}
