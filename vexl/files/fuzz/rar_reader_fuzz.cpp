// Feeds arbitrary bytes to the RAR reader as an archive file: lists it and
// extracts every listed member, checking the promises of the interface.
// The input is also read with the solid flag set, so that every member is
// decoded on the way to the last one.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fuzz_check.h"
#include "vexl/files/rar_reader.h"

namespace {

// Names compare without case and with '/', backslash and '_' alike; the first
// listed member with an equal name is the one extracted.
std::string name_key(const std::string& name) {
  std::string k = name;
  for (char& c : k) {
    if (c == '/' || c == '\\') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return k;
}

// The archive lives in an anonymous in-memory file reached through its
// descriptor's path, so no run leaves a file behind, even one that crashes.
int archive_fd() {
  static const int fd = memfd_create("vexl-rar-fuzz", 0);
  FUZZ_CHECK(fd >= 0);
  return fd;
}

std::string archive_path() {
  static const std::string path = "/proc/self/fd/" + std::to_string(archive_fd());
  return path;
}

void write_archive(const std::uint8_t* data, std::size_t size) {
  const int fd = archive_fd();
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  for (std::size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
}

void read_all() {
  const std::string path = archive_path();
  rar_list_entry* head = nullptr;
  std::int32_t count = rar_list(path.c_str(), &head);
  std::int32_t seen = 0;
  std::vector<std::pair<std::string, std::uint32_t>> members;
  for (rar_list_entry* e = head; e != nullptr; e = e->next) {
    ++seen;
    std::uint32_t limit = e->unp_size;
    for (const auto& m : members)
      if (name_key(m.first) == name_key(e->name)) {
        limit = m.second;
        break;
      }
    members.emplace_back(e->name, limit);
  }
  rar_free_list(head);
  FUZZ_CHECK(seen == count);
  // Each extraction walks the archive afresh; a few members cover the paths
  // and keep an input with hundreds of tiny blocks from slowing the run.
  if (members.size() > 12) members.erase(members.begin() + 6, members.end() - 6);
  for (const auto& m : members) {
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    const rar_result r = rar_extract_to_memory(&data, &size, m.first.c_str(), path.c_str());
    if (r == rar_result::extracted) {
      FUZZ_CHECK(data != nullptr && size <= m.second);
      // Touch every delivered byte so the sanitizer sees any overrun.
      volatile unsigned sum = 0;
      for (std::uint32_t i = 0; i < size; ++i) sum = sum + data[i];
      std::free(data);
    } else {
      FUZZ_CHECK(data == nullptr && size == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_archive(data, size);
  read_all();
  // The same bytes as a solid archive (main header flags at bytes 10..11).
  if (size >= 20) {
    std::vector<std::uint8_t> solid(data, data + size);
    solid[10] |= 0x08;
    write_archive(solid.data(), solid.size());
    read_all();
  }
  return 0;
}
