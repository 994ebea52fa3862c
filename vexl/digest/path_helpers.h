// Path pieces, directory creation and the current and resolved paths.
#pragma once

#include <string>

// The part after the last '/': the whole path when it has none, an empty
// tail when it ends with '/', null for null. Points into path.
const char* base_name(const char* path);

// destination := path up to and including its last '/'; empty when path is
// null, empty or has no '/'. destination needs room for the whole path.
void dir_name(char* destination, const char* path);

// True when a directory is at path; otherwise tries to create it (mode 0777
// less the umask) and says whether that worked. made, when given, says
// whether this call created it.
bool make_dir_if_missing(const char* path, bool* made = nullptr);

// Absolute path of the current directory in a new[] buffer the caller
// releases with delete[]. Throws std::system_error when the system cannot
// name the current directory (removed, or a component unreadable).
char* current_dir();

// Canonical absolute path in a new[] buffer of 4096 characters, or null when
// no buffer can be had or the path cannot be resolved.
char* real_path(const char* path);

// Makes text safe as one path component, as every name taken from the
// database must be: '/' and control bytes become '_', and ".." becomes "__".
// Returns whether anything changed.
bool mend_path_component(std::string& text);

// Turns every '\' into '/', in place.
void to_forward_slashes(char* text);
