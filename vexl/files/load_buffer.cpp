#include "vexl/files/load_buffer.h"

#include "vexl/files/file_errors.h"

loader_buffer load_buffer;
size_check_function size_check = default_size_check;

int default_size_check(std::uint32_t size) {
  return size > load_buffer.capacity ? static_cast<int>(file_errors::exceeds_buffer) : 0;
}

int image_size_refusal(std::uint64_t size) {
  std::uint32_t asked = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  int r = size_check(asked);
  if (r != 0) return r;
  if (size > load_buffer.capacity) return static_cast<int>(file_errors::exceeds_buffer);
  return 0;
}
