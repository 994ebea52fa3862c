// Whether an archive holds more than the one image a loader takes from it:
// such an archive is never replaced by a file that lacks its other members,
// nor deleted as a duplicate of that image.
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// True when the archive at path, read as `type`, holds a file besides the
// image (folder entries do not count), and also when that cannot be told
// because the archive no longer lists. Plain, gzip and bzip2 files hold one
// image only: false.
bool holds_other_files(const std::string& path, container_type type);
