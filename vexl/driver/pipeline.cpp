#include "vexl/driver/pipeline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/analyze_rom.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/format_extension.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/rom_names.h"
#include "vexl/driver/save_rename.h"
#include "vexl/driver/skipped_names.h"
#include "vexl/driver/sort_keys.h"
#include "vexl/driver/sort_tree.h"
#include "vexl/files/archive_members.h"
#include "vexl/files/file_actions.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/replacement_file.h"
#include "vexl/files/seen_files.h"
#include "vexl/files/write_rom.h"
#include "vexl/files/zip_file.h"
#include "vexl/files/zrk_file.h"

rom_file current_rom;

namespace {

void report_file_error(file_errors error, const std::string& path) {
  switch (error) {
    case file_errors::cannot_open:
      *message_stream << "Error opening " << path << std::endl;
      break;
    case file_errors::implausible_size:
    case file_errors::exceeds_buffer:
      *message_stream << path << " does not appear to be a ROM" << std::endl;
      break;
    case file_errors::no_valid_member:
      *message_stream << "No valid files found in " << path << std::endl;
      break;
    case file_errors::extraction_failed:
      *message_stream << "Error in " << path << std::endl;
      break;
    case file_errors::write_failed:
      *message_stream << "Error in updating " << path << std::endl;
      break;
    case file_errors::none:
    case file_errors::copy_target_failed:
    case file_errors::source_not_removed:
      break;  // none is never thrown; the file actions' own codes carry no message here
  }
}

// The container the bytes on disk will be in after a write-back: RAR and
// 7-Zip images are written as ZRK.
container_type written_kind(container_type type) {
  return type == container_type::rar || type == container_type::seven_zip ? container_type::zrk : type;
}

// A rewritten file has a new identity; it is recorded so that a second path
// to it is still passed over.
void remember_file(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) seen_before(status);
}

bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

// Removes a temporary file that did not take its place.
struct staged_file {
  std::string path;
  ~staged_file() {
    if (!path.empty()) ::unlink(path.c_str());
  }
};

// Writes the image as a new file and gives that file its name: through the
// rename hook (the database name, or the place in the sort tree) when
// by_hook, else path with the extension of code. The old name is removed
// only after the new file has its own, so no name ever holds contents of
// another kind, and a file already under the new name is never replaced.
// Returns whether the new file took its name; otherwise the old file is as
// it was.
bool write_under_new_name(std::string& path, std::uint8_t code, bool by_hook) {
  staged_file staged{create_temporary_beside(path)};
  rom_file copy = current_rom;
  copy.file_name = staged.path;
  write_rom_file(copy);
  remember_file(staged.path);

  if (by_hook) {
    rename_hook(path.c_str(), code, staged.path.c_str());
    return !exists(staged.path);
  }
  const std::string new_name = with_extension(path, output_extension(code));
  if (!rename_if_absent(staged.path, new_name)) {
    *message_stream << "Error renaming " << path << " to " << new_name << std::endl;
    return false;
  }
  staged.path.clear();
  if (remove_if_dir_writable(path))
    *message_stream << "Renamed " << base_name(path.c_str()) << " to " << base_name(new_name.c_str()) << std::endl;
  else
    *message_stream << "Error deleting duplicate ROM in " << path << std::endl;
  path = new_name;
  current_rom.file_name = new_name;
  return true;
}

// Writes the image back (the steps after the analysis said it changed, or
// its container was changed). path becomes the new name when the extension
// is replaced. A change of container is written once, under the final name:
// the database name or sort tree place when by_hook (the rename action is
// then done), else the name with the new extension. Returns whether the
// image was written.
bool write_back(std::string& path, std::uint8_t code, container_type loaded_type, const std::string& loaded_member,
                bool by_hook) {
  if (!make_writable(path)) {
    *message_stream << path << " is read-only, can't update ROM." << std::endl;
    return false;
  }
  const container_type kind = written_kind(current_rom.type);
  const bool kind_changes = kind != loaded_type;
  // An archive that holds more than the image is never turned into another
  // container: the new file would lack the other members.
  if (kind_changes && holds_other_files(path, loaded_type)) {
    *message_stream << path << " holds other files besides the ROM, can't change its container." << std::endl;
    return false;
  }

  // The extension follows the content when asked, when RAR or 7-Zip become
  // ZRK, and whenever the container changes, so that the next run loads the
  // file by its name.
  std::string new_name = path;
  if (options.rename_ext || kind_changes) new_name = with_extension(path, output_extension(code));
  if (kind_changes && (by_hook || new_name != path)) return write_under_new_name(path, code, by_hook);

  // Written back into its own kind of archive, the image keeps the other
  // members beside it.
  if (loaded_type == container_type::zip && current_rom.type == container_type::zip)
    rewrite_zip_file(current_rom, loaded_member);
  else if (loaded_type == container_type::zrk && current_rom.type == container_type::zrk)
    rewrite_zrk_file(current_rom, loaded_member);
  else
    write_rom_file(current_rom);
  remember_file(path);

  if (new_name == path) return true;
  if (rename_if_absent(path, new_name)) {
    *message_stream << "Renamed " << base_name(path.c_str()) << " to " << base_name(new_name.c_str()) << std::endl;
    path = new_name;
    current_rom.file_name = new_name;
  } else {
    *message_stream << "Error renaming " << path << " to " << new_name << std::endl;
  }
  return true;
}

// -rename on a zip (the first recognised copy): the member takes the
// database name with the image's own format code. The archive is written
// when that name or the image changed; its other members stay in it. An
// image that only now goes into a zip is written once, under its final
// name. Then the rename action. Returns false when the image could not be
// written (nothing was renamed then).
bool rename_zip_member(std::string& path, bool image_changed, container_type loaded_type,
                       const std::string& loaded_member) {
  std::string member;
  build_db_filename(member, rom_format_code);
  const std::string old_member = current_rom.inner_name;
  // The member's saves lie beside the archive, where it was found.
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (!image_changed && member == base_name(old_member.c_str())) {
    if (rename_hook != nullptr) rename_hook(path.c_str(), format_zip, nullptr);
    return true;
  }
  current_rom.inner_name = member;
  if (loaded_type == container_type::zip) {
    rewrite_zip_file(current_rom, loaded_member);
    remember_file(path);
    if (options.save_renames) write_saveren_line(folder + base_name(old_member.c_str()), folder + member);
    if (rename_hook != nullptr) rename_hook(path.c_str(), format_zip, nullptr);
    return true;
  }
  if (!write_back(path, format_zip, loaded_type, loaded_member, rename_hook != nullptr)) return false;
  if (options.save_renames) write_saveren_line(folder + base_name(old_member.c_str()), folder + member);
  return true;
}

}  // namespace

std::string with_extension(const std::string& path, const std::string& extension) {
  const std::size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const std::size_t dot = path.rfind('.');
  const std::size_t cut = dot != std::string::npos && dot >= name_start ? dot : path.size();
  return path.substr(0, cut) + "." + extension;
}

file_outcome process_file(const std::string& original_path, bool through_link) {
  file_outcome outcome;
  std::string path = original_path;
  try {
    current_rom = load_rom_file(path);
    const container_type loaded_type = current_rom.type;
    const std::string loaded_member = current_rom.inner_name;
    outcome.container = loaded_type;

    int r = static_cast<int>(analyze_rom(current_rom));
    if (r == 2) {
      outcome.result = 2;
      outcome.path = path;
      return outcome;
    }
    outcome.analysed = true;
    outcome.recognised = current_rom_index != 0;
    const bool first_copy = outcome.recognised && rom_db[current_rom_index].found == 1;

    // A container change asked for with the renaming options makes the
    // file one to write back.
    if (options.save_type_given && ((options.rename && outcome.recognised) || options.rename_ext) &&
        static_cast<std::uint32_t>(current_rom.type) != options.save_type) {
      current_rom.type = static_cast<container_type>(options.save_type);
      r = 1;
    }
    // A RAR or 7-Zip file that takes its database name gets the extension
    // of a ZRK archive, so it becomes one first.
    const bool to_zrk_first = written_kind(current_rom.type) != current_rom.type;
    if (options.rename && first_copy && to_zrk_first) r = 1;

    if (through_link) {
      // Changing the file through the link would leave the link dangling
      // or its name lying about the content: the file itself is handled
      // under its own name. Until then it is no copy of anything.
      const bool would_change = r == 1 || options.sort_flags != 0 || (outcome.recognised && options.rename) ||
                                (outcome.recognised && options.delete_duplicates && !first_copy);
      if (would_change) *message_stream << path << " is a symbolic link, left unchanged." << std::endl;
      if (outcome.recognised && rom_db[current_rom_index].found > 0) --rom_db[current_rom_index].found;
      outcome.linked = true;
      outcome.path = path;
      return outcome;
    }

    const std::uint8_t code = container_format_code(static_cast<std::uint32_t>(current_rom.type), rom_format_code);

    if (options.sort_flags & sort_by_size) sort_key_values.size = current_rom.size;

    // What the file holds when it is not written: its name must say that.
    const std::uint8_t code_on_disk = container_format_code(static_cast<std::uint32_t>(loaded_type), rom_format_code);
    const bool database_name = options.rename && first_copy && rename_hook != nullptr;
    bool written = false;
    bool renamed = false;
    if (current_rom.type == container_type::zip && options.rename && first_copy && make_writable(path)) {
      written = rename_zip_member(path, r == 1, loaded_type, loaded_member);
      renamed = written;
      if (written) outcome.container = container_type::zip;
    } else if (r == 1) {
      // A change of container that takes the database name is written
      // under that name at once.
      const bool by_hook = database_name && written_kind(current_rom.type) != loaded_type;
      written = write_back(path, code, loaded_type, loaded_member, by_hook);
      renamed = by_hook && written;
      if (written) outcome.container = written_kind(current_rom.type);
    }
    // A file that was not written keeps its container, and takes the name
    // of that; a RAR or 7-Zip file not made a ZRK archive has no extension
    // of its own and keeps its name.
    if (database_name && !renamed && (written || written_kind(loaded_type) == loaded_type))
      rename_hook(path.c_str(), written ? code : code_on_disk, nullptr);

    if (options.sort_flags != 0 && !outcome.recognised)
      sort_into_directories(path.c_str(), r == 1 && !written ? code_on_disk : code);
  } catch (file_errors error) {
    report_file_error(error, path);
    outcome.failed = true;
    // A file that could not be updated is no first copy: the next copy of
    // the ROM takes its place, and this one is never deleted as a duplicate.
    if (outcome.recognised && rom_db[current_rom_index].found > 0) --rom_db[current_rom_index].found;
  }
  outcome.path = path;
  return outcome;
}

void process_path(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    *message_stream << "Error opening " << path << std::endl;
    return;
  }
  struct stat link_status;
  const bool link = !S_ISDIR(status.st_mode) && ::lstat(path.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode);
  // A link does not mark its file as handled: that file is still handled
  // when met under its own name.
  if (link ? seen_already(status) : seen_before(status)) return;
  if (S_ISDIR(status.st_mode)) {
    if (options.recurse) {
      dir_queue.push_back(path);
      if (options.stdin_filenames) std::cout << "KP: maximum\n" << std::flush;
    }
    return;
  }
  if (skipped_by_name(path)) return;

  const file_outcome outcome = process_file(path, link);

  if (options.delete_duplicates && outcome.result == 0 && outcome.analysed && outcome.recognised &&
      !outcome.failed && !outcome.linked && rom_db[current_rom_index].found >= 2) {
    // Only the duplicate is meant: an archive with other files in it stays.
    if (holds_other_files(outcome.path, outcome.container))
      *message_stream << "Not deleting duplicate ROM in " << outcome.path << ", the archive holds other files"
                      << std::endl;
    else if (remove_if_dir_writable(outcome.path))
      std::cout << "Deleted duplicate ROM in " << outcome.path << std::endl;
    else
      *message_stream << "Error deleting duplicate ROM in " << outcome.path << std::endl;
  }
}
