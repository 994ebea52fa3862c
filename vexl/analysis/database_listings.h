// What the built-in database holds, as the one-shot listings print it
// (-verified, -region, -control) and as the list file's body. Every
// function reads the tables of a view (the built-in tables by default) and
// changes nothing.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "vexl/analysis/database_view.h"

// Order of the listings: parent name, full name (bytes as unsigned), country,
// revision.
bool rom_db_less(const rom_db_entry& a, const rom_db_entry& b);
// -list2: found counter first, then rom_db_less.
bool found_less(const rom_db_entry& a, const rom_db_entry& b);

// -verified: heading, one line per verified record, "Verified N/<slots>".
void list_verified(std::ostream& out, const database_view& db = builtin_database());

// Body of the list file: one line per record with its found counter.
void write_found_list(std::ostream& out, bool by_count, const database_view& db = builtin_database());

// "code: name" lines for every country code that has a name.
std::string list_regions();

// Parent names with a record of country a and none of country b, sorted.
std::string list_region_difference(std::uint32_t a, std::uint32_t b,
                                   const database_view& db = builtin_database());

// -region with its two arguments (null when missing): the difference under
// its heading, or the usage text with the region list when the arguments
// are not two country codes.
void list_region(std::ostream& out, const char* first, const char* second,
                 const database_view& db = builtin_database());

// -control: one section per special controller code with the parents that
// use it. The caller prints one more "\n" after it.
std::string list_special_controllers(const database_view& db = builtin_database());
