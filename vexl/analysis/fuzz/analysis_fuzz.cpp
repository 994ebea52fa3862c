// Any bytes as a loaded file, through the whole analysis road with the
// options that read or change the image: it must stay inside the buffer.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "vexl/analysis/analyze_rom.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/load_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<unsigned char> buffer(large_max_rom_size + 512);
  static std::ostringstream sink;
  if (size > buffer.size()) return 0;
  max_rom_size = large_max_rom_size;
  load_buffer = {buffer.data(), static_cast<std::uint32_t>(buffer.size())};
  info_stream = message_stream = &sink;
  options.deinterleave = options.fix = options.add_header = options.add_vexl_header = 1;
  options.add_special_header = options.hash_md5 = options.hash_sha1 = 1;
  options.sort_flags = 0x3FF;
  std::copy(data, data + size, buffer.begin());
  rom_file file;
  file.size = static_cast<std::uint32_t>(size);
  file.data = buffer.data();
  analyze_rom(file);
  sink.str("");
  return 0;
}
