// The names a recognised ROM takes from its database record.
#pragma once

#include <cstdint>
#include <string>

// Appends the database name of the current ROM (the record current_rom_index
// selects) with the extension of output format code `code`: the full name
// with its country and revision suffix, or with -ren83 the 8.3 name; the
// three records whose 8.3 name carries its own extension keep it.
void build_db_filename(std::string& buffer, std::uint8_t code);

// Every space of text becomes '_'.
void spaces_to_underscores(std::string& text);

// The file name of path without its directory and without its last '.' and
// what follows (the whole file name when it has no '.').
std::string name_stem(const std::string& path);
