// The version text that the banner, the credits and the reports show.
#pragma once

#include <string>

constexpr const char* version_text = "3.4";

// The title the list file, the text log and the credits show.
inline std::string title_line() { return std::string("Quarn's SNES ROM Tools v") + version_text; }
