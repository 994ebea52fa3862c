#include "vexl/driver/merge_split_rom.h"

#include <sys/stat.h>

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

enum class part_read { done, unreadable, too_large };

// Appends the part's bytes (without a copier header) to the buffer at
// total, never reading more than the size it had when it was measured, nor
// beyond the buffer.
part_read append_part(const std::string& name, unsigned char* buffer, std::uint32_t capacity, std::uint32_t& total) {
  struct stat status;
  if (::stat(name.c_str(), &status) != 0) return part_read::unreadable;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > capacity - total) return part_read::too_large;
  unique_fd part(open_for_reading(name));
  if (!part.valid()) return part_read::unreadable;

  std::uint64_t skip = size % 0x8000 == copier_header_size ? copier_header_size : 0;
  unsigned char header[copier_header_size];
  std::size_t got = 0;
  if (skip > 0 && (!read_fully(part.get(), header, copier_header_size, got) || got < copier_header_size))
    return part_read::unreadable;
  // A directory opens but does not read: it counts as unreadable.
  if (!read_fully(part.get(), buffer + total, static_cast<std::size_t>(size - skip), got))
    return part_read::unreadable;
  total += static_cast<std::uint32_t>(got);
  return part_read::done;
}

}  // namespace

merge_result merge_split_rom(std::string& name) {
  if (!is_first_part_name(name)) return merge_bad_name;

  const std::uint32_t capacity = max_rom_size + copier_header_size;
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
  std::uint32_t total = 0;
  for (;;) {
    const part_read read = append_part(name, buffer.get(), capacity, total);
    if (read == part_read::too_large) {
      if (total == 0) return merge_first_too_large;
      break;  // this part and the later ones are left out
    }
    if (read == part_read::unreadable) {
      if (total == 0) return merge_first_missing;
      break;
    }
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
