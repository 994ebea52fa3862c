/*
 * Sends an image to the writer for the container it will be stored in. RAR and 7-Zip images go to
 * the ZRK writer. Zip, gzip, bzip2 and ZRK images go to their own writers, and anything else goes
 * to the plain writer. save_rom_file wraps a caller's buffer in a rom_file and passes it through
 * the same dispatch.
 */
#include "vexl/files/write_rom.h"

#include "vexl/files/bzip2_file.h"
#include "vexl/files/gzip_file.h"
#include "vexl/files/plain_file.h"
#include "vexl/files/zip_file.h"
#include "vexl/files/zrk_file.h"

container_type written_container(container_type type) {
  return type == container_type::rar || type == container_type::seven_zip ? container_type::zrk : type;
}

void write_rom_file(const rom_file& rom, const std::string& stands_for) {
  // Switching on written_container rather than rom.type means that RAR and 7-Zip never reach the
  // default branch.
  switch (written_container(rom.type)) {
    case container_type::zip:
      write_zip_file(rom, stands_for);
      return;
    case container_type::gzip:
      write_gzip_file(rom, stands_for);
      return;
    case container_type::bzip2:
      write_bzip2_file(rom, stands_for);
      return;
    case container_type::zrk:
      write_zrk_file(rom, stands_for);
      return;
    default:
      write_plain_file(rom, stands_for);  // unspecified, uncompressed, and any unknown kind
      return;
  }
}

void save_rom_file(const std::string& file_name, const std::string& inner_name, std::uint32_t size,
                   unsigned char* data, container_type type) {
  rom_file rom;
  rom.file_name = file_name;
  rom.inner_name = inner_name;
  rom.size = size;
  rom.type = type;
  rom.data = data;
  // No stands_for is given, so the default empty string applies and the file replaces file_name in
  // place, not as a change of container.
  write_rom_file(rom);
}
