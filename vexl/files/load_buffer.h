// Where every loader puts its image, and the replaceable size test each
// loader asks before it accepts a file or an archive member.
#pragma once

#include <cstdint>

#include "vexl/files/file_errors.h"

struct loader_buffer {
  unsigned char* data = nullptr;
  std::uint32_t capacity = 0;
};

// Set by the batch set-up (and the compare tool) before anything is loaded.
// The file copy uses it as its copy buffer too.
extern loader_buffer load_buffer;

// Returns file_errors::none to accept a size, or the code to refuse it with.
// Whatever is installed must refuse every size above load_buffer.capacity.
using size_check_function = file_errors (*)(std::uint32_t size);
extern size_check_function size_check;

// The initial size_check: refuses (exceeds_buffer) only what does not fit
// the buffer.
file_errors default_size_check(std::uint32_t size);

// The code a loader throws for an image of `size` bytes, or none to go on:
// size_check's answer, with the buffer's own bound kept even if a check
// forgets it. Sizes of 4 GiB or more are never acceptable.
file_errors image_size_refusal(std::uint64_t size);

// Throws image_size_refusal(size) unless it is none.
void refuse_image_size(std::uint64_t size);
