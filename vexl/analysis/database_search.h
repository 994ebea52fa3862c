// Bisection over a keyed table of the database layout: slot 0 is the
// "not found" answer and never compared, slots 1..count-1 are sorted. The
// built-in lookups use these on the compiled-in tables; the self-checks use
// them on whatever tables they are given.
#pragma once

#include <cstdint>

#include "vexl/analysis/rom_database.h"

std::uint32_t find_crc_in(const rom_db_entry* table, std::uint32_t count, std::uint32_t crc);
std::uint32_t find_genre_in(const genre_db_entry* table, std::uint32_t count, const char* name);
