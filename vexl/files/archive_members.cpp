/*
 * Tells, per container type, whether an archive holds anything besides the one image a loader
 * takes: each format's own lister is walked, folder entries are skipped, and the answer is true
 * unless exactly one file remains. A listing that fails or throws also answers true, so an archive
 * that cannot be read is kept rather than treated as a lone image.
 */
#include "vexl/files/archive_members.h"

#include <cstdint>
#include <vector>

#include "vexl/files/rar_reader.h"
#include "vexl/files/sevenzip_loader.h"
#include "vexl/files/zip_file.h"
#include "zrk/zrk_reader.h"

namespace {

constexpr std::uint16_t rar_directory_flags = 0x00E0;

bool rar_holds_other_files(const std::string& path) {
  rar_list_entry* head = nullptr;
  const std::int32_t listed = rar_list(path.c_str(), &head);
  std::uint64_t files = 0;
  for (const rar_list_entry* e = head; e != nullptr; e = e->next)
    if ((e->flags & rar_directory_flags) != rar_directory_flags) ++files;
  rar_free_list(head);
  return listed <= 0 || files != 1;
}

bool seven_zip_holds_other_files(const std::string& path) {
  const std::vector<archive_listing_entry> members = list_7za_archive(path);
  std::uint64_t files = 0;
  for (const archive_listing_entry& m : members)
    if (!m.directory) ++files;
  return files != 1;
}

bool zrk_holds_other_files(const std::string& path) {
  try {
    return ZRK::zrk_reader(path.c_str()).get_files().size() != 1;
  } catch (ZRK::zrk_errors) {
    return true;
  }
}

}  // namespace

bool holds_other_files(const std::string& path, container_type type) {
  switch (type) {
    case container_type::zip: {
      std::uint64_t files = 0;
      return !count_zip_files(path, files) || files != 1;
    }
    case container_type::rar:
      return rar_holds_other_files(path);
    case container_type::seven_zip:
      return seven_zip_holds_other_files(path);
    case container_type::zrk:
      return zrk_holds_other_files(path);
    default:
      return false;
  }
}
