#include "vexl/driver/kept_copies.h"

#include <sys/stat.h>

#include <memory>
#include <system_error>
#include <unordered_map>

#include "vexl/digest/path_helpers.h"

namespace {

struct kept_copy {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

std::unordered_map<std::uint32_t, kept_copy>& kept() {
  static std::unordered_map<std::uint32_t, kept_copy> copies;
  return copies;
}

// The recorded file, when it is still under its recorded name.
const kept_copy* present_copy(std::uint32_t record) {
  const auto found = kept().find(record);
  if (found == kept().end()) return nullptr;
  struct stat status;
  if (::lstat(found->second.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  if (status.st_dev != found->second.device || status.st_ino != found->second.inode) return nullptr;
  return &found->second;
}

// The -r walk moves from folder to folder: a name is kept with the folder
// it was met in.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  try {
    const std::unique_ptr<char[]> here(current_dir());
    return std::string(here.get()) + "/" + path;
  } catch (const std::system_error&) {
    return path;  // a folder that cannot be named: the name as met
  }
}

}  // namespace

bool another_copy_kept(std::uint32_t record, const std::string& path) {
  const kept_copy* copy = present_copy(record);
  struct stat status;
  if (copy == nullptr || ::lstat(path.c_str(), &status) != 0) return false;
  return status.st_dev != copy->device || status.st_ino != copy->inode;
}

void keep_copy(std::uint32_t record, const std::string& path) {
  if (present_copy(record) != nullptr) return;
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  kept()[record] = {absolute(path), status.st_dev, status.st_ino};
}
