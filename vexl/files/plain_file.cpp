/*
 * Reads an uncompressed image whole into load_buffer and returns a rom_file pointing at it, either
 * opening the path itself or using a descriptor the caller opened; writes one back through a
 * replacement_file. Reading measures the length by seeking to the end, lets the size check refuse
 * it, then reads from the start.
 */
#include "vexl/files/plain_file.h"

#include <unistd.h>

#include <cstdint>

#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/replacement_file.h"

rom_file read_plain_file(const std::string& path) {
  unique_fd file(open_for_reading(path));
  if (!file.valid()) throw file_errors::cannot_open;
  return read_open_plain_file(file, path, true);
}

rom_file read_open_plain_file(unique_fd& file, const std::string& path, bool measurable) {
  // Stays 0xFFFFFFFF when unmeasurable or when lseek fails, so the size check refuses it.
  std::uint64_t length = 0xFFFFFFFFu;
  if (measurable) {
    off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end >= 0) length = static_cast<std::uint64_t>(end);
  }
  // A file of 4 GiB or more is refused whole, never taken by its low 32 bits.
  refuse_image_size(length);

  // The rewind is needed because measuring left the position at the end; a file shorter than
  // measured throws.
  std::size_t got = 0;
  if (::lseek(file.get(), 0, SEEK_SET) != 0 ||
      !read_fully(file.get(), load_buffer.data, static_cast<std::size_t>(length), got) || got != length)
    throw file_errors::extraction_failed;  // never a partial image as if whole
  file.close_checked();

  rom_file rom;
  rom.file_name = path;
  rom.inner_name = path;
  rom.size = static_cast<std::uint32_t>(length);
  rom.type = container_type::uncompressed;
  // Points into the shared load_buffer, so the next load overwrites these bytes.
  rom.data = load_buffer.data;
  return rom;
}

void write_plain_file(const rom_file& rom, const std::string& stands_for) {
  replacement_file out(rom.file_name, stands_for);
  out.write(rom.data, rom.size);
  out.commit();
}
