// Prints one member of a ZRK archive (the first, or the one whose index is
// given) through the independent test reading, for tests that work through
// the shell the way `unzip -p` does. Exit status 1 when the archive does
// not read.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "zrk/tests/zrk_oracle.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zrk_oracle_cat ARCHIVE [INDEX]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  zrk_oracle::archive a;
  std::string error;
  if (!in) {
    error = "cannot be opened";
  } else {
    zrk_oracle::bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zrk_oracle::read_archive(file, a, error);
  }
  std::size_t index = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (error.empty() && index >= a.members.size()) error = "no such member";
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const zrk_oracle::bytes& data = a.members[index].data;
  return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() ? 0 : 1;
}
