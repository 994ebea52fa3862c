#include "vexl/analysis/test_set.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vexl/analysis/rom_database.h"
#include "vexl/digest/crc32.h"
#include "vexl/digest/hex_text.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/write_rom.h"

namespace {

constexpr std::uint32_t test_image_size = 0x8000;
constexpr std::uint32_t forged_bytes = 4;

}  // namespace

unsigned generate_test_set(std::ostream& errors) {
  std::vector<unsigned char> image(test_image_size, 0);
  unsigned char* const tail = image.data() + test_image_size - forged_bytes;
  // The zero part is the same for every record; only the last four bytes
  // change, forged from the CRC-32 of the zero part.
  const std::uint32_t zero_part_crc = crc32_of(image.data(), test_image_size - forged_bytes);
  unsigned failed = 0;
  for (std::uint32_t slot = 1; slot < rom_db_count; ++slot) {
    const std::uint32_t key = rom_db[slot].crc32;
    crc32_forge(zero_part_crc, key, tail);
    const std::string name = std::string(hex_text_32(key, 8)) + ".BZ2";
    try {
      save_rom_file(name, name, test_image_size, image.data(), container_type::bzip2);
    } catch (file_errors) {
      // Each missing file is named, so a partial set never looks complete.
      errors << "Error in creating " << name << std::endl;
      ++failed;
    }
  }
  return failed;
}
