/*
 * Compares the last four characters of a path, ignoring case, against two lists. An extension must
 * match all four characters, while a prefix needs only its own length to match.
 */
#include "vexl/driver/skipped_names.h"

#include <strings.h>

namespace {

const char* const skipped_extensions[] = {".bmp", ".cfg", ".cht", ".cmb", ".dat", ".dll", ".dmp",
                                          ".doc", ".exe", ".gif", ".ips", ".jpg", ".pcx", ".png",
                                          ".rtc", ".srm", ".sys", ".txt", ".vxd"};

const char* const skipped_prefixes[] = {".00", ".sp", ".zm", ".zs"};

}  // namespace

bool skipped_by_name(const std::string& path) {
  // A path of four characters or fewer, such as ".srm" alone, is never skipped.
  if (path.size() <= 4) return false;
  const char* tail = path.c_str() + path.size() - 4;
  for (const char* extension : skipped_extensions)
    if (strcasecmp(tail, extension) == 0) return true;
  for (const char* prefix : skipped_prefixes) {
    std::size_t n = std::char_traits<char>::length(prefix);
    // For example, "save.sp7" matches ".sp" on its first three characters.
    if (strncasecmp(tail, prefix, n) == 0) return true;
  }
  return false;
}
