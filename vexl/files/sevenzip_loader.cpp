#include "vexl/files/sevenzip_loader.h"

#include "vexl/digest/path_helpers.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/outside_program.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/sevenzip_rar_extraction.h"

std::vector<archive_listing_entry> list_7za_archive(const std::string& path) {
  // 7za would wait in its open of a FIFO; the archive must be a file first.
  if (!unique_fd(open_for_reading(path)).valid()) return {};
  std::string absolute;
  try {
    absolute = absolute_archive_path(path);
  } catch (file_errors) {
    return {};
  }
  // The listing's exit status says nothing the separators do not.
  return parse_7za_listing(run_and_capture("7za", {"7za", "l", "-y", "--", absolute}, temp_dir()));
}

rom_file read_7z_member(const std::string& path) {
  const std::vector<archive_listing_entry> members = list_7za_archive(path);
  const archive_listing_entry* chosen = nullptr;
  for (const archive_listing_entry& member : members)
    if (better_member(member.size, chosen != nullptr ? chosen->size : 0)) chosen = &member;
  if (chosen == nullptr) throw file_errors::no_valid_member;

  const std::string absolute = absolute_archive_path(path);
  std::string name = chosen->name;
  to_forward_slashes(&name[0]);
  // "--" keeps a name that begins with '-' a name; -spd keeps 7za from
  // reading '*' or '?' in it as wildcards, which would extract every
  // matching member, not just this one.
  rom_file rom = load_extracted_member({"7za", "e", "-y", "-spd", "--", absolute, name}, name);
  rom.file_name = path;
  rom.inner_name = name;
  rom.type = container_type::seven_zip;
  rom.data = load_buffer.data;
  return rom;
}
