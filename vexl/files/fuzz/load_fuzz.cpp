// Feeds arbitrary bytes to the loaders as a file: the first byte picks the
// file name's extension and whether the content decides instead. Any
// outcome but a crash or a read outside the buffer is fine.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fuzz_check.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<unsigned char> buffer(64 * 1024);
  static const std::string base = "/tmp/vexl-fuzz-" + std::to_string(getpid());
  if (size == 0) return 0;
  static const char* const extensions[] = {".smc", ".zip", ".gz", ".bz2"};
  std::string path = base + extensions[data[0] % 4];
  by_extension = (data[0] & 0x80) ? 0 : 1;
  load_buffer.data = buffer.data();
  load_buffer.capacity = static_cast<std::uint32_t>(buffer.size());

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  try {
    rom_file rom = load_rom_file(path);
    FUZZ_CHECK(rom.size <= load_buffer.capacity);
  } catch (file_errors) {
  }
  std::remove(path.c_str());
  return 0;
}
