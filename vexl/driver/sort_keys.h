// The keys of -sort: each names one directory level of the sort tree.
#pragma once

#include <cstdint>

constexpr std::uint32_t sort_by_region = 0x1;
constexpr std::uint32_t sort_by_type = 0x2;
constexpr std::uint32_t sort_by_size = 0x4;
constexpr std::uint32_t sort_by_publisher = 0x8;
constexpr std::uint32_t sort_by_parent = 0x10;
constexpr std::uint32_t sort_by_recognised = 0x20;
constexpr std::uint32_t sort_by_input = 0x40;
constexpr std::uint32_t sort_by_genres = 0x80;
constexpr std::uint32_t sort_by_genre1 = 0x100;
constexpr std::uint32_t sort_by_genre2 = 0x200;
constexpr std::uint32_t sort_by_verified = 0x400;

struct sort_key {
  const char* name;       // as typed after -sort
  std::uint32_t bit;      // its bit in options.sort_flags
  const char* help_line;  // its line in the sort help
};

// In the order the sort help shows them.
constexpr sort_key sort_keys[] = {
    {"region", sort_by_region, "region          Sort by country.\n"},
    {"type", sort_by_type, "type            Sort by type.\n"},
    {"size", sort_by_size, "size            Sort by (uncompressed) size.\n"},
    {"publish", sort_by_publisher, "publish         Sort by publishing company.\n"},
    {"parent", sort_by_parent, "parent          Sort by parent name.\n"},
    {"input", sort_by_input, "input           Sort by game allowed input.\n"},
    {"genres", sort_by_genres, "genres          Sort by game genre as 'primary, secondary'.\n"},
    {"genre1", sort_by_genre1, "genre1          Sort by game primary genre.\n"},
    {"genre2", sort_by_genre2, "genre2          Sort by game secondary genre.\n"},
    {"verified", sort_by_verified, "verified        Sort into verified and not verified directories.\n"},
    {"recog", sort_by_recognised, "recog           Sort into recognized and not recognized directories.\n"},
};
