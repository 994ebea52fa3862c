// The independent test reading and writing of ZRK archives as a command,
// for tests that work through the shell the way they use `unzip`:
//   zrk_oracle_tool ARCHIVE [INDEX]    prints a member (the first by default)
//   zrk_oracle_tool -t ARCHIVE         only checks the archive
//   zrk_oracle_tool -c ARCHIVE FILE... makes a solid archive of the files,
//                                      each named by the last part of its path
// Exit status 1 when an archive does not read or a file cannot be had.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "zrk/tests/zrk_oracle.h"

namespace {

bool read_whole(const char* path, zrk_oracle::bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int create(int count, char** paths) {
  std::vector<zrk_oracle::member> members;
  for (int i = 1; i < count; ++i) {
    zrk_oracle::member m;
    std::string path = paths[i];
    m.name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (!read_whole(paths[i], m.data)) {
      std::fprintf(stderr, "%s: cannot be read\n", paths[i]);
      return 1;
    }
    members.push_back(m);
  }
  zrk_oracle::bytes archive = zrk_oracle::make_archive(members, {});
  std::ofstream out(paths[0], std::ios::binary);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  return out.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "-c" && argc > 2) return create(argc - 2, argv + 2);
  const bool test_only = mode == "-t";
  if (test_only) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: zrk_oracle_tool [-t] ARCHIVE [INDEX] | -c ARCHIVE FILE...\n");
    return 2;
  }
  zrk_oracle::bytes file;
  zrk_oracle::archive a;
  std::string error;
  if (!read_whole(argv[1], file)) error = "cannot be read";
  else zrk_oracle::read_archive(file, a, error);
  std::size_t index = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (error.empty() && index >= a.members.size()) error = "no such member";
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (test_only) return 0;
  const zrk_oracle::bytes& data = a.members[index].data;
  if (data.empty()) return 0;
  return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() ? 0 : 1;
}
