#include "vexl/driver/sort_tree.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/number_text.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/container_change.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/rom_names.h"
#include "vexl/driver/save_rename.h"
#include "vexl/driver/sort_keys.h"
#include "vexl/files/file_actions.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"

namespace {

constexpr int numbered_versions = 100000;

[[noreturn]] void level_not_made(const std::string& level, int error) {
  std::cerr << "Not able to create directory '" << level << "' for sorting.\n"
            << "Directory creation failed with error #" << error << ".\n";
  exit_program(exit_output_failed);
}

// Levels made in this run whose names are not yet synced into the folder
// above.
std::set<std::string>& unsynced_levels() {
  static std::set<std::string> levels;
  return levels;
}

void make_level(const std::string& level) {
  bool made = false;
  if (!make_dir_if_missing(level.c_str(), &made)) level_not_made(level, errno);
  if (made) unsynced_levels().insert(level);
}

// A move that removes its source (a copy from another file system, a
// conversion) must not leave the only copy under a level whose name a
// crash could take back: the levels on the way to target that this run
// made are synced first, from the root down. A rename within one file
// system removes nothing and needs none of this.
void sync_levels_above(const std::string& target) {
  if (unsynced_levels().empty()) return;
  for (std::size_t slash = target.find('/', std::strlen(sort_dir)); slash != std::string::npos;
       slash = target.find('/', slash + 1)) {
    const auto level = unsynced_levels().find(target.substr(0, slash));
    if (level == unsynced_levels().end()) continue;
    if (!sync_directory(directory_part(*level))) level_not_made(*level, errno);
    unsynced_levels().erase(level);
  }
}

// target itself when free, else the first free of target_00000 ... _99999.
std::string free_name(const std::string& target) {
  if (!path_taken(target)) return target;
  std::string numbered = target + "_00000";
  const std::size_t end = numbered.size();
  for (int number = 0; number < numbered_versions; ++number) {
    int value = number;
    for (std::size_t i = end; value > 0; value /= 10) numbered[--i] = static_cast<char>('0' + value % 10);
    if (!path_taken(numbered)) return numbered;
  }
  std::cerr << "You have too many versions of '" << target << "'.\n"
            << "Stop by at the forum and tell us how you managed to do that" << std::endl;
  exit_program(exit_output_failed);
}

}  // namespace

std::string sort_key_text(std::uint32_t bit) {
  const rom_db_entry& record = rom_db[current_rom_index < rom_db_count ? current_rom_index : 0];
  switch (bit) {
    case sort_by_region:
      return country_name(record.country);
    case sort_by_type:
      return rom_chip_text != nullptr ? rom_chip_text : "";
    case sort_by_size:
      return int_to_text(static_cast<std::int32_t>(sort_key_values.size));
    case sort_by_publisher:
      return sort_key_values.publisher;
    case sort_by_parent:
      return record.parent_name;
    case sort_by_recognised:
      return "InDB";
    case sort_by_input:
      return sort_key_values.input;
    case sort_by_genres:
      return sort_key_values.genres;
    case sort_by_genre1:
      return sort_key_values.genre1;
    case sort_by_genre2:
      return sort_key_values.genre2;
    case sort_by_verified:
      return record.verified != 0 ? "Verified" : "Not Verified";
    default:
      return "Error";
  }
}

renamed_file sort_into_directories(const char* path, std::uint8_t code, bool converting) {
  const std::string source = path;
  const bool recognised = current_rom_index != 0;
  std::string target = sort_dir;
  if (recognised) {
    for (const std::uint32_t bit : options.sort_order) {
      std::string level = sort_key_text(bit);
      mend_path_component(level);
      target += level;
      make_level(target);
      target += '/';
    }
    build_db_filename(target, code);
  } else {
    target += "NotInDB";
    make_level(target);
    target += '/';
    target += base_name(source.c_str());
  }

  if (converting) {
    // Written straight into the tree, so that no copy follows. A place
    // that holds this very conversion, finished by a run cut short,
    // completes it; any other name already taken is numbered like an
    // unrecognised file rather than stopping the run.
    sync_levels_above(target);
    try {
      conversion_outcome done = convert_into(source, target);
      if (done.result == conversion_result::name_taken) {
        target = free_name(target);
        done = convert_into(source, target);
      }
      if (done.result == conversion_result::name_taken) throw file_errors::write_failed;
    } catch (file_errors) {
      std::cerr << "Error moving " << source << " to " << target << "\n";
      exit_program(exit_output_failed);
    }
  } else {
    target = free_name(target);
    try {
      move_file(source, target, [&target] { sync_levels_above(target); });
    } catch (file_errors error) {
      if (error != file_errors::source_not_removed) {
        std::cerr << "Error moving " << source << " to " << target << "\n";
        exit_program(exit_output_failed);
      }
      *message_stream << "Error deleting duplicate ROM in " << source << std::endl;
    }
  }
  if (options.save_renames && recognised) write_saveren_line(source, target);
  return {target, true};
}
