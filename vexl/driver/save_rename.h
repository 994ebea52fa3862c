// The save-rename script "saveren.bat": one stemswap line for each change of
// a ROM's name stem, so that the user can make its save files follow it.
#pragma once

#include <string>

// Appends the line that renames old_path's stem family to new_path's stem
// (both taken from the file names alone) to the open script, when the two
// stems differ. The line works in old_path's folder, where the saves of the
// ROM lie, named as seen from the folder of the script (the one the run
// started in, also during the -r walk). Nothing happens without an open
// script.
void write_saveren_line(const std::string& old_path, const std::string& new_path);

// The script line for two stems: stemswap and the two stems, each followed
// by '.' in double quotes, with '"', '\', '$' and '`' escaped and a stem that
// begins with '-' led by "./", so that sh passes each as one plain argument.
// With a folder other than "" or "." the line runs in a subshell that first
// changes to that folder, quoted the same way.
std::string saveren_line(const std::string& old_stem, const std::string& new_stem, const std::string& folder = "");
