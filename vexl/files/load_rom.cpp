#include "vexl/files/load_rom.h"

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "vexl/driver/global_state.h"
#include "vexl/files/bzip2_file.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/gzip_file.h"
#include "vexl/files/plain_file.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/rar_loader.h"
#include "vexl/files/sevenzip_loader.h"
#include "vexl/files/zip_file.h"
#include "vexl/files/zrk_file.h"

namespace {

using loader = rom_file (*)(const std::string& path);

// Extensions are compared without regard to case against the end of the
// whole path, and match only when the path is longer than the extension.
struct extension_entry {
  const char* extension;
  loader load;
};

const extension_entry by_name[] = {
    {".zip", read_zip_member},
    {".gz", read_gzip_file},
    {".bz2", read_bzip2_file},
    {".zrk", read_zrk_member},
    {".rar", read_rar_member},
    {".7z", read_7z_member},
};

// A signature matches when every tested byte was read and equals the
// pattern under the mask.
struct content_signature {
  unsigned char bytes[7];
  unsigned char mask[7];
  std::size_t length;
  loader load;
};

const content_signature by_content[] = {
    {{0x50, 0x4B, 0x03, 0x04}, {0xFF, 0xFF, 0xFF, 0xFF}, 4, read_zip_member},
    // gzip, deflate, with the reserved flag bits clear
    {{0x1F, 0x8B, 0x08, 0x00}, {0xFF, 0xFF, 0xFF, 0xE0}, 4, read_gzip_file},
    // bzip2 with block size 9, then the first byte of a block header
    {{0x42, 0x5A, 0x68, 0x39, 0x31}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 5, read_bzip2_file},
    {{'Z', 'R', 'K', 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, 4, read_zrk_member},
    // "Rar!" 1A 07 00: RAR 1.5 to 4.x (RAR 5 goes on with 01 00)
    {{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 7, read_rar_member},
    {{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6, read_7z_member},
};

loader loader_by_extension(const std::string& path) {
  for (const auto& entry : by_name) {
    std::size_t n = std::strlen(entry.extension);
    if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, entry.extension) == 0) return entry.load;
  }
  return read_plain_file;
}

bool matches(const content_signature& sig, const unsigned char* head, std::size_t got) {
  if (got < sig.length) return false;
  for (std::size_t i = 0; i < sig.length; ++i)
    if ((head[i] & sig.mask[i]) != sig.bytes[i]) return false;
  return true;
}

rom_file load_by_content(const std::string& path) {
  unique_fd file(open_for_reading(path));
  if (!file.valid()) throw file_errors::cannot_open;
  unsigned char head[7];
  std::size_t got = 0;
  bool read_ok = read_fully(file.get(), head, sizeof head, got);
  for (const auto& sig : by_content) {
    if (matches(sig, head, got)) {
      file.close_checked();
      return sig.load(path);
    }
  }
  // A file too short for the signature window has no usable length here,
  // so every size check refuses it.
  return read_open_plain_file(file, path, read_ok && got == sizeof head);
}

}  // namespace

rom_file load_rom_file(const std::string& path) {
  if (by_extension) return loader_by_extension(path)(path);
  return load_by_content(path);
}
