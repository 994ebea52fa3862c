// The set of files already handled in this run, keyed by device and inode
// so that a second path, a link or a repeated argument reaches a file once.
#pragma once

#include <sys/stat.h>

#include <string>

// True when the file was seen before; otherwise records it and returns false.
bool seen_before(const struct stat& status);

// True when the file was seen before; records nothing.
bool seen_already(const struct stat& status);

// Records the file now at path (following links), when there is one: a file
// this run wrote has a new identity, and met again by another path or later
// in the walk it must still be passed over.
void mark_handled(const std::string& path);
