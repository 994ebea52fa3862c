// How the compare tool brings a loaded file into the form the analysis and
// the fix table work on: no copier header, banks in cartridge order.
#pragma once

#include <cstdint>

struct compare_image {
  unsigned char* bytes;
  std::uint32_t size;
};

// Takes the first (size mod 2048) bytes as a copier header and repairs any
// interleaving of what follows, in place. Every size is safe: the repair
// touches only whole megabits inside the image, and a file shorter than
// 2048 bytes leaves an empty image.
compare_image normalise_for_compare(unsigned char* data, std::uint32_t size);
