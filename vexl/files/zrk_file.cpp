#include "vexl/files/zrk_file.h"

#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "vexl/digest/path_helpers.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "zrk/zrk_reader.h"
#include "zrk/zrk_writer.h"

namespace {

// A rewrite holds every member in memory and codes them as one solid
// block. Up to 16 MiB in all (twice the largest image) the coder's
// dictionary stays at 16 MiB and the whole rewrite under 200 MB;
// a larger set is left as it is rather than risk running out of memory.
constexpr std::uint64_t max_rewritten_total = 0x1000000;

// The member the loader takes: the largest acceptable one, of equal sizes
// the first. files.size() when there is none.
std::size_t choose_member(const std::vector<ZRK::zrk_file_info>& files) {
  std::size_t chosen = files.size();
  std::uint32_t chosen_size = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].size > chosen_size && image_size_refusal(files[i].size) == file_errors::none) {
      chosen = i;
      chosen_size = files[i].size;
    }
  }
  return chosen;
}

// The archive needs a member name; a container name without one (a
// trailing '/') falls back to the file's own.
std::string image_member_name(const rom_file& rom) {
  std::string name = base_name(rom.inner_name.c_str());
  if (name.empty()) name = base_name(rom.file_name.c_str());
  return name;
}

}  // namespace

rom_file read_zrk_member(const std::string& path) {
  try {
    ZRK::zrk_reader reader(path.c_str());
    const std::vector<ZRK::zrk_file_info> files = reader.get_files();
    const std::size_t chosen = choose_member(files);
    if (chosen == files.size()) throw file_errors::no_valid_member;
    // By its place in the table: a second member of the same name is
    // never mistaken for the one chosen.
    reader.extract_file(chosen, load_buffer.data);

    rom_file rom;
    rom.file_name = path;
    rom.inner_name = files[chosen].name;
    rom.size = files[chosen].size;
    rom.type = container_type::zrk;
    rom.data = load_buffer.data;
    return rom;
  } catch (ZRK::zrk_errors) {
    throw file_errors::extraction_failed;
  }
}

void write_zrk_file(const rom_file& rom, const std::string& stands_for) {
  try {
    ZRK::zrk_writer writer(rom.file_name.c_str(), 2, 0, stands_for);
    writer.add_file(image_member_name(rom).c_str(), rom.data, rom.size, std::time(nullptr), "");
    writer.finish();
  } catch (ZRK::zrk_errors) {
    throw file_errors::write_failed;
  }
}

void rewrite_zrk_file(const rom_file& rom, const std::string& loaded_member) {
  try {
    ZRK::zrk_reader reader(rom.file_name.c_str());
    const std::vector<ZRK::zrk_file_info> files = reader.get_files();
    // The archive must still hold the member the image came from.
    const std::size_t chosen = choose_member(files);
    if (chosen == files.size() || files[chosen].name != loaded_member) throw file_errors::write_failed;

    // Every member is read (and its CRC-32 checked) before anything is
    // written; the image in rom.data is not touched.
    std::uint64_t total = 0;
    for (const ZRK::zrk_file_info& f : files) total += f.size;
    if (total > max_rewritten_total) throw file_errors::too_large_to_rewrite;
    if (total - files[chosen].size + rom.size > max_rewritten_total) throw file_errors::would_be_too_large;
    std::unique_ptr<unsigned char[]> all(new (std::nothrow) unsigned char[total > 0 ? total : 1]);
    if (!all) throw file_errors::write_failed;
    const std::vector<unsigned char*> starts = reader.extract_all(all.get());

    // A member whose name is not changed keeps it exactly as stored.
    const std::string image_name = base_name(loaded_member.c_str()) == image_member_name(rom)
                                       ? loaded_member
                                       : image_member_name(rom);
    ZRK::zrk_writer writer(rom.file_name.c_str(), 2, 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (i == chosen) {
        writer.add_file(image_name.c_str(), rom.data, rom.size, std::time(nullptr), files[i].comment.c_str());
        continue;
      }
      // A new name must not be another member's.
      if (image_name != loaded_member && files[i].name == image_name) throw file_errors::write_failed;
      ZRK::zrk_file_entry carried;
      carried.name = files[i].name;
      carried.comment = files[i].comment;
      carried.size = files[i].size;
      carried.crc32 = files[i].crc32;
      carried.dos_date = files[i].dos_date;
      carried.dos_time = files[i].dos_time;
      carried.data = starts[i];
      writer.add_member(carried);
    }
    writer.finish();
  } catch (ZRK::zrk_errors) {
    throw file_errors::write_failed;
  }
}
