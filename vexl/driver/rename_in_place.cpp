#include "vexl/driver/rename_in_place.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "vexl/digest/path_helpers.h"
#include "vexl/driver/finished_conversion.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/rom_names.h"
#include "vexl/driver/save_rename.h"
#include "vexl/files/file_actions.h"

void rename_in_place(const char* path, std::uint8_t code, const char* content) {
  const std::string old_path = path;
  const std::size_t slash = old_path.rfind('/');
  std::string new_path = slash == std::string::npos ? std::string() : old_path.substr(0, slash + 1);
  build_db_filename(new_path, code);
  if (content != nullptr && new_path == old_path) {
    // Same name, new contents: an ordinary rewrite.
    if (::rename(content, new_path.c_str()) != 0)
      *message_stream << "Error in updating " << old_path << std::endl;
    return;
  }
  if (new_path == old_path) return;

  if (rename_if_absent(content != nullptr ? content : old_path, new_path)) {
    // The old name goes only once the new file has its own.
    if (content != nullptr && !remove_converted_original(old_path, new_path)) return;
    *message_stream << "Renamed " << base_name(old_path.c_str()) << " to " << base_name(new_path.c_str()) << std::endl;
  } else {
    // The name may hold this very conversion, finished by a run cut short;
    // anything else there stays as it is.
    const earlier_conversion earlier =
        content != nullptr ? settle_finished_conversion(old_path, new_path, content) : earlier_conversion::none;
    if (earlier == earlier_conversion::none)
      *message_stream << "Error renaming " << old_path << " to " << new_path << std::endl;
    if (earlier != earlier_conversion::completed) return;
  }
  if (options.save_renames) write_saveren_line(old_path, new_path);
}
