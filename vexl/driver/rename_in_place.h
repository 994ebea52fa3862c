// The default rename action: a recognised ROM takes its database name in
// its own directory.
#pragma once

#include <cstdint>

// Renames the file at path to its directory followed by the database name
// with the extension of format code `code`; an existing file of that name
// is never replaced. Says "Renamed " or "Error renaming " on the message
// channel and, with -saveren, records the change of stem in the script.
// With content (a finished file beside path), content takes that name and
// path is removed after it; when the name already holds what content
// holds, the earlier conversion is completed instead (see
// settle_finished_conversion).
void rename_in_place(const char* path, std::uint8_t code, const char* content = nullptr);
