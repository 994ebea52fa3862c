// The analysis road with the options that rewrite the image: -remhead,
// -findover, -trim, -safetrim, -pad and -split, picked by the first input
// byte, on top of the repairs and headers the analysis target turns on.
// Images of any size up to the largest are tiled from the input (so that
// mirrors, repeats and headers at the layout offsets abound), in a buffer of
// exactly the room the caller gives: the loaders' buffer with some spare
// room, or the image alone. A write-back must fit that room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fuzz_check.h"
#include "vexl/analysis/analyze_rom.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/load_buffer.h"

namespace {

// -split writes its parts here (only for the three known carts, whose
// CRC-32 the fuzzer will not meet); removed at exit.
char* split_folder() {
  static char folder[4096];  // no destructor: the exit handler still reads it
  if (folder[0] == 0) {
    std::string made = std::filesystem::temp_directory_path().string() + "/vexl-split-fuzz-XXXXXX";
    FUZZ_CHECK(made.size() + 2 <= sizeof folder && mkdtemp(made.data()) != nullptr);
    std::memcpy(folder, made.c_str(), made.size());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    folder[made.size()] = '/';
  }
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::ostringstream sink;
  if (size < 6) return 0;
  const unsigned pick = data[0];
  options = option_record{};
  options.remove_header = pick & 0x01;
  options.find_overdump = (pick & 0x02) != 0;
  options.trim = (pick & 0x04) != 0;
  options.safe_trim = (pick & 0x08) != 0;
  if (options.safe_trim) options.trim = 1;
  if (options.trim) options.find_overdump = 1;
  options.pad = (pick & 0x10) != 0;
  options.split = (pick & 0x20) != 0;
  if (pick & 0x80) {
    options.deinterleave = options.fix = options.add_header = options.add_vexl_header = 1;
    options.add_special_header = options.hash_md5 = options.hash_sha1 = 1;
    options.sort_flags = 0x3FF;
  }
  max_rom_size = (data[4] & 0x40) ? large_max_rom_size : default_max_rom_size;
  split_dir = split_folder();
  info_stream = message_stream = &sink;
  show_report = 1;

  const std::uint32_t file_size =
      (static_cast<std::uint32_t>(data[1]) | data[2] << 8 | data[3] << 16) % (max_rom_size + 513);
  // Bit 7: the image has a buffer of its own; else the loaders' buffer with
  // 0..63 spare 4 KB steps (none meaning the program's full buffer).
  const bool own_buffer = (data[4] & 0x80) != 0;
  std::uint32_t capacity = file_size;
  if (!own_buffer) {
    const std::uint32_t spare = data[4] & 0x3F;
    capacity = spare == 0 ? max_rom_size + 512
                          : std::min<std::uint32_t>(file_size + spare * 0x1000, max_rom_size + 512);
    capacity = std::max(capacity, file_size);
  }
  const std::uint8_t* pattern = data + 5;
  const std::size_t pattern_size = size - 5;

  std::vector<unsigned char> buffer(capacity);
  std::uint32_t filled = 0;
  for (; filled < file_size && filled < pattern_size; ++filled) buffer[filled] = pattern[filled];
  while (filled < file_size) {  // doubling copies keep the period
    const std::uint32_t n = std::min(filled, file_size - filled);
    std::memcpy(buffer.data() + filled, buffer.data(), n);
    filled += n;
  }
  buffer.shrink_to_fit();

  if (own_buffer)
    load_buffer = {nullptr, 0};
  else
    load_buffer = {buffer.data(), capacity};
  rom_file file;
  file.inner_name = "fuzz.smc";
  file.size = file_size;
  file.data = buffer.data();
  const analysis_result result = analyze_rom(file);
  if (result == analysis_write_back && (file.size > capacity || file.data != buffer.data()))
    std::abort();
  sink.str("");
  return 0;
}
