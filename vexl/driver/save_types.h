// The container names accepted after -savetype, with the container kind
// stored for each in options.save_type.
#pragma once

#include <cstdint>

struct save_type_name {
  const char* name;
  std::uint32_t container;  // container kind: 1 plain, 2 zip, 3 gzip, 4 bzip2, 7 ZRK
  const char* help;         // its entry in the -savetype help
};

constexpr save_type_name save_type_names[] = {
    {"uncompressed", 1, "uncompressed    A regular file.\n"},
    {"zip", 2, "zip             Zip archive holding the ROM, deflate compressed.\n"},
    {"gzip", 3,
     "gzip            Gzip file, deflate compressed like zip, but holding\n"
     "                just the one file with no name table.\n"},
    {"bzip2", 4, "bzip2           Bzip2 file, usually smaller than zip but slower.\n"},
    {"zrk", 7, "zrk             VEXL team's ROM compression format based off of LZMA.\n"},
};
