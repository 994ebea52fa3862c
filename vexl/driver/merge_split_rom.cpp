#include "vexl/driver/merge_split_rom.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"

namespace {

constexpr std::uint32_t copier_header_size = 0x200;

bool is_first_part_name(const std::string& name) {
  if (name.size() <= 2) return false;
  const std::string tail = name.substr(name.size() - 2);
  return tail == ".1" || tail == ".a" || tail == ".A";
}

enum class part_read { done, missing, unreadable, too_large };

// Appends the part's bytes (without a copier header) to the buffer at
// total, never reading more than the size it had when it was measured, nor
// beyond the buffer. Only a part that is not there at all is missing; a
// link to nothing is there, and unreadable.
part_read append_part(const std::string& name, unsigned char* buffer, std::uint32_t capacity, std::uint32_t& total) {
  struct stat status;
  if (::stat(name.c_str(), &status) != 0) {
    struct stat link;
    return errno == ENOENT && ::lstat(name.c_str(), &link) != 0 ? part_read::missing : part_read::unreadable;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > capacity - total) return part_read::too_large;
  unique_fd part(open_for_reading(name));
  if (!part.valid()) return part_read::unreadable;

  std::uint64_t skip = size % 0x8000 == copier_header_size ? copier_header_size : 0;
  unsigned char header[copier_header_size];
  std::size_t got = 0;
  if (skip > 0 && (!read_fully(part.get(), header, copier_header_size, got) || got < copier_header_size))
    return part_read::unreadable;
  // A directory opens but does not read: it counts as unreadable. So does a
  // part that ends before its measured size.
  const auto length = static_cast<std::size_t>(size - skip);
  if (!read_fully(part.get(), buffer + total, length, got) || got != length) return part_read::unreadable;
  total += static_cast<std::uint32_t>(got);
  return part_read::done;
}

}  // namespace

merge_result merge_split_rom(std::string& name) {
  if (!is_first_part_name(name)) return merge_bad_name;

  const std::uint32_t capacity = max_rom_size + copier_header_size;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
  std::uint32_t total = 0;
  for (bool first = true;; first = false) {
    const part_read read = append_part(name, buffer.get(), capacity, total);
    if (read == part_read::missing) {
      if (first) return merge_part_unreadable;
      break;  // the sequence ends at the first name that is not there
    }
    // Any other failure leaves `name` at the part that failed.
    if (read == part_read::too_large) return merge_part_too_large;
    if (read == part_read::unreadable) return merge_part_unreadable;
    // A name cannot carry the code after 0xFF: the parts end here.
    if (static_cast<unsigned char>(name.back()) == 0xFF) break;
    name.back() = static_cast<char>(name.back() + 1);
  }

  name.pop_back();
  name += "SFC";
  try {
    replacement_file merged(name);
    merged.write(buffer.get(), total);
    merged.commit();
  } catch (file_errors) {
    return merge_not_written;
  }
  return merge_done;
}
