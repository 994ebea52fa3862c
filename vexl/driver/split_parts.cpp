#include "vexl/driver/split_parts.h"

#include <sys/stat.h>

#include <cstdio>
#include <ostream>

#include "vexl/analysis/rom_database.h"
#include "vexl/digest/crc32.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/kept_copies.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/write_rom.h"

bool create_output_file(const std::string& file_name, const std::string& inner_name, std::uint32_t size,
                        unsigned char* data, container_type container) {
  try {
    // The writer puts its file in place by a rename, which would replace
    // whatever is there: a piece of an earlier cart stays as it was.
    struct stat status;
    if (::lstat(file_name.c_str(), &status) == 0) throw file_errors::write_failed;
    save_rom_file(file_name, inner_name, size, data, container);
    return true;
  } catch (file_errors) {
    *message_stream << "Error in creating " << file_name << std::endl;
    return false;
  }
}

std::uint32_t write_split_part(unsigned char* data, std::uint32_t size, const char* suffix) {
  const std::uint32_t slot = db_find_crc(crc32_of(data, size));
  if (slot == 0) return 0;
  rom_db_entry& record = rom_db[slot];

  // Full names are at most 71 characters; the suffix adds at most 16.
  char text[128];
  std::snprintf(text, sizeof text - 16, "%s", record.full_name);
  append_country_revision(text, record.country, record.revision);
  // The same rule as for renaming: the name stays one file inside split_dir.
  std::string name = text;
  mend_path_component(name);

  const std::string file_name = std::string(split_dir) + name + ".ZIP";
  if (create_output_file(file_name, name + suffix, size, data, container_type::zip)) {
    ++record.found;
    keep_copy(slot, file_name);
  }
  return slot;
}
