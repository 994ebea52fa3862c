#include "vexl/driver/pipeline.h"

#include <sys/stat.h>

#include <iostream>

#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/analyze_rom.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/container_change.h"
#include "vexl/driver/format_extension.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/kept_copies.h"
#include "vexl/driver/rom_names.h"
#include "vexl/driver/save_rename.h"
#include "vexl/driver/skipped_names.h"
#include "vexl/driver/sort_keys.h"
#include "vexl/driver/sort_tree.h"
#include "vexl/files/archive_members.h"
#include "vexl/files/file_actions.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_rom.h"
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
    case file_errors::too_large_to_rewrite:
      *message_stream << path << " holds more than 16 MiB in all, too much to rewrite; left unchanged." << std::endl;
      break;
    case file_errors::would_be_too_large:
      *message_stream << path << " would hold more than 16 MiB in all, too much to rewrite; left unchanged."
                      << std::endl;
      break;
    case file_errors::none:
    case file_errors::copy_target_failed:
    case file_errors::source_not_removed:
      break;  // none is never thrown; the file actions' own codes carry no message here
  }
}

// Writes the image in its new container as a new file and gives that file
// its name: through the rename hook (the database name, or the place in the
// sort tree) when by_hook, else path with the extension of code. The old
// name is removed only after the new file has its own, so no name ever
// holds contents of another kind, and a file already under the new name is
// never replaced; when that file is this very conversion, finished by a run
// cut short, the old name goes. Returns whether the image is under its new
// name (path is then that name); otherwise the old file is as it was.
bool write_under_new_name(std::string& path, std::uint8_t code, bool by_hook) {
  if (by_hook) {
    const renamed_file placed = rename_hook(path.c_str(), code, true);
    path = placed.path;
    current_rom.file_name = path;
    return placed.changed;
  }
  const std::string new_name = with_extension(path, output_extension(code));
  const conversion_outcome done = convert_into(path, new_name);
  if (done.result == conversion_result::name_taken) {
    *message_stream << "Error renaming " << path << " to " << new_name << std::endl;
    return false;
  }
  if (done.result == conversion_result::written && done.old_removed)
    *message_stream << "Renamed " << base_name(path.c_str()) << " to " << base_name(new_name.c_str()) << std::endl;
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
  const container_type kind = written_container(current_rom.type);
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
  mark_handled(path);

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
    if (rename_hook != nullptr) path = rename_hook(path.c_str(), format_zip, false).path;
    return true;
  }
  current_rom.inner_name = member;
  if (loaded_type == container_type::zip) {
    rewrite_zip_file(current_rom, loaded_member);
    mark_handled(path);
    if (options.save_renames) write_saveren_line(folder + base_name(old_member.c_str()), folder + member);
    if (rename_hook != nullptr) path = rename_hook(path.c_str(), format_zip, false).path;
    return true;
  }
  if (!write_back(path, format_zip, loaded_type, loaded_member, rename_hook != nullptr)) return false;
  if (options.save_renames) write_saveren_line(folder + base_name(old_member.c_str()), folder + member);
  return true;
}

// What the load and the analysis leave for the steps after them.
struct analysed_file {
  container_type loaded_type = container_type::unspecified;  // the container the file was read as
  std::string loaded_member;                                 // the member read from it
  bool write_needed = false;  // the image or its container changes
  bool first_copy = false;    // the first copy of a recognised ROM met in this run
};

// A container change asked for with the renaming options makes the file one
// to write back: current_rom.type becomes the container it is written as.
// Returns whether such a change was asked for.
bool container_change_asked(bool recognised, bool first_copy) {
  bool asked = false;
  if (options.save_type_given && ((options.rename && recognised) || options.rename_ext) &&
      static_cast<std::uint32_t>(current_rom.type) != options.save_type) {
    current_rom.type = static_cast<container_type>(options.save_type);
    asked = true;
  }
  // A RAR or 7-Zip file that takes its database name gets the extension
  // of a ZRK archive, so it becomes one first.
  const bool to_zrk_first = written_container(current_rom.type) != current_rom.type;
  if (options.rename && first_copy && to_zrk_first) asked = true;
  return asked;
}

// Loads the file into current_rom and analyses it. Returns false when the
// analysis handed it over; otherwise outcome says whether it was recognised.
bool load_and_analyse(const std::string& path, analysed_file& file, file_outcome& outcome) {
  current_rom = load_rom_file(path);
  file.loaded_type = current_rom.type;
  file.loaded_member = current_rom.inner_name;
  outcome.container = file.loaded_type;

  const analysis_result result = analyze_rom(current_rom);
  if (result == analysis_handed_over) return false;
  outcome.analysed = true;
  outcome.recognised = current_rom_index != 0;
  file.first_copy = outcome.recognised && rom_db[current_rom_index].found == 1;
  const bool change_asked = container_change_asked(outcome.recognised, file.first_copy);
  file.write_needed = result == analysis_write_back || change_asked;
  return true;
}

// Changing a file through a link would leave the link dangling or its name
// lying about the content: the file itself is handled under its own name.
// Until then it is no copy of anything.
void leave_link_unchanged(const std::string& path, const analysed_file& file, file_outcome& outcome) {
  const bool would_change = file.write_needed || options.sort_flags != 0 || (outcome.recognised && options.rename) ||
                            (outcome.recognised && options.delete_duplicates && !file.first_copy);
  if (would_change) *message_stream << path << " is a symbolic link, left unchanged." << std::endl;
  if (outcome.recognised && rom_db[current_rom_index].found > 0) --rom_db[current_rom_index].found;
  outcome.linked = true;
}

// A change made in memory that gave the image another record (a -fix
// repair) and was not written: the file still holds the image as loaded,
// and is named, kept, sorted and counted as that. The next copy of the
// repaired record's image then is its first.
void take_image_as_loaded(analysed_file& file, file_outcome& outcome) {
  if (current_rom_index == loaded_rom_index) return;
  if (rom_db[current_rom_index].found > 0) --rom_db[current_rom_index].found;
  current_rom_index = loaded_rom_index;
  ++rom_db[current_rom_index].found;
  outcome.recognised = current_rom_index != 0;
  file.first_copy = outcome.recognised && rom_db[current_rom_index].found == 1;
}

// Writes the image back when needed and gives the first copy of a
// recognised ROM its database name (a zip's member first). code is the
// format code of what is written, code_on_disk that of the file as it was
// loaded. Returns whether the file was written.
bool write_and_rename(std::string& path, analysed_file& file, std::uint8_t code, std::uint8_t code_on_disk,
                      file_outcome& outcome) {
  const auto takes_database_name = [&file] { return options.rename && file.first_copy && rename_hook != nullptr; };
  bool database_name = takes_database_name();
  bool written = false;
  bool renamed = false;
  if (current_rom.type == container_type::zip && options.rename && file.first_copy && make_writable(path)) {
    written = rename_zip_member(path, file.write_needed, file.loaded_type, file.loaded_member);
    renamed = written;
    if (written) outcome.container = container_type::zip;
  } else if (file.write_needed) {
    // A change of container that takes the database name is written
    // under that name at once.
    const bool by_hook = database_name && written_container(current_rom.type) != file.loaded_type;
    written = write_back(path, code, file.loaded_type, file.loaded_member, by_hook);
    renamed = by_hook && written;
    if (written) outcome.container = written_container(current_rom.type);
  }
  if (file.write_needed && !written) {
    take_image_as_loaded(file, outcome);
    database_name = takes_database_name();
  }
  // A file that was not written keeps its container, and takes the name
  // of that; a RAR or 7-Zip file not made a ZRK archive has no extension
  // of its own and keeps its name.
  if (database_name && !renamed && (written || written_container(file.loaded_type) == file.loaded_type))
    path = rename_hook(path.c_str(), written ? code : code_on_disk, false).path;
  return written;
}

// The steps after the analysis for a file met under its own name: write
// back, rename, and with -sort the move of an unrecognised file into the
// tree.
void write_rename_and_sort(std::string& path, analysed_file& file, file_outcome& outcome) {
  const std::uint8_t code = container_format_code(static_cast<std::uint32_t>(current_rom.type), rom_format_code);
  // What the file holds when it is not written: its name must say that,
  // whatever header change was made in memory.
  const std::uint8_t code_on_disk =
      container_format_code(static_cast<std::uint32_t>(file.loaded_type), loaded_format_code);
  // Set before any write: the rename hook places the file in the sort tree
  // by it.
  if (options.sort_flags & sort_by_size) sort_key_values.size = current_rom.size;

  const bool written = write_and_rename(path, file, code, code_on_disk, outcome);

  if (options.sort_flags != 0 && !outcome.recognised)
    path = sort_into_directories(path.c_str(), file.write_needed && !written ? code_on_disk : code).path;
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
    analysed_file file;
    if (!load_and_analyse(path, file, outcome))
      outcome.handed_over = true;
    else if (through_link)
      leave_link_unchanged(path, file, outcome);
    else
      write_rename_and_sort(path, file, outcome);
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
  if (!options.delete_duplicates || outcome.handed_over || !outcome.analysed || !outcome.recognised ||
      outcome.failed || outcome.linked)
    return;

  if (another_copy_kept(current_rom_index, outcome.path)) {
    // Only the duplicate is meant: an archive with other files in it stays.
    if (holds_other_files(outcome.path, outcome.container))
      *message_stream << "Not deleting duplicate ROM in " << outcome.path << ", the archive holds other files"
                      << std::endl;
    else if (remove_if_dir_writable(outcome.path))
      std::cout << "Deleted duplicate ROM in " << outcome.path << std::endl;
    else
      *message_stream << "Error deleting duplicate ROM in " << outcome.path << std::endl;
    return;
  }
  keep_copy(current_rom_index, outcome.path);
}
