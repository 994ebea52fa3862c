// stemswap: renames every file of one name stem to a new stem, so that save
// files follow their renamed ROM.
#include <iostream>
#include <new>

#include "stemswap/rename_by_prefix.h"

namespace {

void print_usage() {
  std::cout << "Usage: \n"
            << "       stemswap <old path base> <new path base>\n"
            << "\n"
            << "Example: \n"
            << "\n"
            << "       stemswap file1 file2\n"
            << "\n"
            << "       Will rename file1* to file2*,\n"
            << "       such that file1.txt will becomes file2.txt\n"
            << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 3)
      print_usage();
    else
      stemswap::rename_by_prefix(argv[1], argv[2], stemswap::print_report);
  } catch (const std::bad_alloc&) {
    // Out of memory before anything was renamed, or between two renames that
    // each finished: nothing is left half done.
  }
  return 0;
}
