// The record by which an image travels between the file layer and the rest
// of vexl, and the container kinds it can live in.
#pragma once

#include <cstdint>
#include <string>

// The same numbers as -savetype. Values of 8 and above are written plain.
enum class container_type : std::uint32_t {
  unspecified = 0,
  uncompressed = 1,
  zip = 2,
  gzip = 3,
  bzip2 = 4,
  rar = 5,
  seven_zip = 6,
  zrk = 7,
};

struct rom_file {
  std::string file_name;   // path on disk, as the caller gave it
  std::string inner_name;  // name inside the container (the path for plain files)
  std::uint32_t size = 0;  // image bytes at data, copier header included
  container_type type = container_type::unspecified;
  unsigned char* data = nullptr;  // not owned: the loaders' buffer, or the saver's
};
