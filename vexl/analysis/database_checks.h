// The self-checks of -dbcheck over a set of database tables (the built-in
// ones by default). Each find/check function returns the first offending
// slot, 0 when the check passes.
#pragma once

#include <cstdint>
#include <ostream>

#include "vexl/analysis/database_view.h"

std::uint32_t find_missing_short_name(const database_view& db = builtin_database());
std::uint32_t find_duplicate_short_name(const database_view& db = builtin_database());
std::uint32_t find_long_short_name(const database_view& db = builtin_database());
std::uint32_t check_db_order(const database_view& db = builtin_database());
std::uint32_t check_trash_order(const database_view& db = builtin_database());
std::uint32_t check_trash_alternatives(const database_view& db = builtin_database());
std::uint32_t find_game_without_genre(const database_view& db = builtin_database());
std::uint32_t find_extra_genre_entry(const database_view& db = builtin_database());

// Parent names of records without a genre row, one line per record.
void list_games_without_genre(std::ostream& out, const database_view& db = builtin_database());
// Heading, then every genre row's name that no record uses.
void list_extra_genre_entries(std::ostream& out, const database_view& db = builtin_database());

// -dbcheck: runs the eight checks in order, printing a line for each and
// the verdict; true when all passed.
bool run_database_checks(std::ostream& out, const database_view& db = builtin_database());
