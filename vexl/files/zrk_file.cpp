#include "vexl/files/zrk_file.h"

#include <ctime>
#include <vector>

#include "vexl/digest/path_helpers.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "zrk/zrk_reader.h"
#include "zrk/zrk_writer.h"

rom_file read_zrk_member(const std::string& path) {
  try {
    ZRK::zrk_reader reader(path.c_str());
    const std::vector<ZRK::zrk_file_info> files = reader.get_files();
    // The largest acceptable member; of equal sizes the first.
    std::size_t chosen = files.size();
    std::uint32_t chosen_size = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].size > chosen_size && image_size_refusal(files[i].size) == 0) {
        chosen = i;
        chosen_size = files[i].size;
      }
    }
    if (chosen == files.size()) throw file_errors::no_valid_member;
    // By its place in the table: a second member of the same name is
    // never mistaken for the one chosen.
    reader.extract_file(chosen, load_buffer.data);

    rom_file rom;
    rom.file_name = path;
    rom.inner_name = files[chosen].name;
    rom.size = chosen_size;
    rom.type = container_type::zrk;
    rom.data = load_buffer.data;
    return rom;
  } catch (ZRK::zrk_errors) {
    throw file_errors::extraction_failed;
  }
}

void write_zrk_file(const rom_file& rom) {
  // The archive needs a member name; a container name without one (a
  // trailing '/') falls back to the file's own.
  std::string name = base_name(rom.inner_name.c_str());
  if (name.empty()) name = base_name(rom.file_name.c_str());
  try {
    ZRK::zrk_writer writer(rom.file_name.c_str(), 2, 0);
    writer.add_file(name.c_str(), rom.data, rom.size, std::time(nullptr), "");
    writer.finish();
  } catch (ZRK::zrk_errors) {
    throw file_errors::write_failed;
  }
}
