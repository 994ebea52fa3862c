// The set of files already handled in this run, keyed by device and inode
// so that a second path, a link or a repeated argument reaches a file once.
#pragma once

#include <sys/stat.h>

// True when the file was seen before; otherwise records it and returns false.
bool seen_before(const struct stat& status);

// True when the file was seen before; records nothing.
bool seen_already(const struct stat& status);
