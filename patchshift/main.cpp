// patchshift: moves every offset of an IPS patch up or down by the 512 bytes
// of a copier header.
#include <cstring>
#include <iostream>
#include <new>

#include "patchshift/ips_patch.h"
#include "patchshift/patch_file.h"

namespace {

void print_counts(const char* title, const patchshift::ips_patch& patch) {
  std::size_t rle = 0;
  for (const patchshift::patch_segment& segment : patch.segments)
    if (patchshift::is_rle_segment(segment)) ++rle;
  std::cout << title << "Total Segments: " << patch.segments.size() << "\n"
            << "RLE Segments: " << rle << "\n"
            << std::endl;
}

int run(int argc, char** argv) {
  std::cout << "VEXL - IPS Editing v0.2\n\n";
  const bool add = argc >= 3 && std::strcmp(argv[1], "-add") == 0;
  const bool rem = argc >= 3 && std::strcmp(argv[1], "-rem") == 0;
  if (!add && !rem) {
    std::cout << "Usage: PATCHSHIFT [-add | -rem] file.ips\n"
              << "       add will add 512 bytes to each offset.\n"
              << "       rem will remove 512 bytes from each offset." << std::endl;
    return 0;
  }

  patchshift::ips_patch patch;
  if (patchshift::read_patch(argv[2], patch) != 0) return 0;
  print_counts("Before:\n", patch);
  patchshift::shift_offsets(patch, add ? 512 : -512);
  print_counts("After:\n", patch);
  patchshift::write_patch(argv[2], patch);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // The patch is only ever replaced whole, so it is still intact.
    std::cout.flush();
    std::cerr << "Out of memory; the patch is left unchanged." << std::endl;
  }
  return 0;
}
