/*
 * Keeps the shared load buffer and the replaceable size check; image_size_refusal asks the check
 * first, then applies the buffer bound itself.
 */
#include "vexl/files/load_buffer.h"

loader_buffer load_buffer;
size_check_function size_check = default_size_check;

file_errors default_size_check(std::uint32_t size) {
  return size > load_buffer.capacity ? file_errors::exceeds_buffer : file_errors::none;
}

file_errors image_size_refusal(std::uint64_t size) {
  // A size over 32 bits reaches the check as 0xFFFFFFFF, so a 5 GiB image is asked about as
  // 4294967295.
  std::uint32_t asked = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
  const file_errors refusal = size_check(asked);
  if (refusal != file_errors::none) return refusal;
  // This applies even when the check accepts, so a check that ignores capacity still cannot admit
  // an oversized image.
  if (size > load_buffer.capacity) return file_errors::exceeds_buffer;
  return file_errors::none;
}

void refuse_image_size(std::uint64_t size) {
  const file_errors refusal = image_size_refusal(size);
  if (refusal != file_errors::none) throw refusal;
}
