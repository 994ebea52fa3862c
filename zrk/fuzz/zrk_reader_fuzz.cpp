// Feeds arbitrary bytes to the archive reader as a file, lists it and
// extracts every member one by one and all at once, each into a buffer of
// exactly the size the reader declared (guarded at its end), as far as the
// program itself would: members up to the largest image, all at once up to
// what a rewrite holds. Any outcome but a crash, a hang, a read past a
// buffer or a write past the output is fine.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fuzz_check.h"
#include "zrk/zrk_reader.h"

namespace {

constexpr unsigned char guard = 0xA5;
constexpr std::uint64_t largest_member = 0x800000 + 512;
constexpr std::uint64_t largest_set = 0x1000000;

void check_guard(const std::vector<unsigned char>& out, std::size_t used) {
  for (std::size_t i = used; i < out.size(); ++i)
    FUZZ_CHECK(out[i] == guard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("zrk_reader_fuzz", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  try {
    ZRK::zrk_reader reader(path.c_str());
    const std::vector<ZRK::zrk_file_info> files = reader.get_files();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      total += files[i].size;
      if (files[i].size > largest_member) continue;
      std::vector<unsigned char> out(files[i].size + 16, guard);
      try {
        reader.extract_file(i, out.data());
      } catch (ZRK::zrk_errors) {
      }
      check_guard(out, files[i].size);
    }
    if (total > largest_set) return 0;
    std::vector<unsigned char> all(total + 16, guard);
    try {
      reader.extract_all(all.data());
    } catch (ZRK::zrk_errors) {
    }
    check_guard(all, total);
  } catch (ZRK::zrk_errors) {
  }
  return 0;
}
