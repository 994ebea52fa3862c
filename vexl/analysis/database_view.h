// A set of database tables to list or check: the built-in ones, or small
// tables that a test builds. Every table keeps the built-in layout, slot 0
// included.
#pragma once

#include <cstdint>

#include "vexl/analysis/rom_database.h"

struct database_view {
  const rom_db_entry* roms;
  std::uint32_t rom_count;
  const trash_db_entry* trash;
  std::uint32_t trash_count;
  const genre_db_entry* genres;
  std::uint32_t genre_count;
};

database_view builtin_database();
