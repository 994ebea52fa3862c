// File names the batch passes over without a word: the extensions of save
// states, cheats, pictures, texts, patches and programs that sit beside
// ROMs in a collection.
#pragma once

#include <string>

// True for a path longer than 4 characters whose last four, in any letter
// case, are a known non-ROM extension (".srm", ".txt", ...), or begin with
// ".00", ".sp", ".zm" or ".zs" (numbered parts and emulator states).
bool skipped_by_name(const std::string& path);
