/*
 * Keeps one process-wide set of device and inode pairs: seen_before inserts and reports a repeat,
 * seen_already only looks, and mark_handled stats a path first.
 */
#include "vexl/files/seen_files.h"

#include <set>
#include <utility>

namespace {
std::set<std::pair<dev_t, ino_t>> seen_files;
}  // namespace

bool seen_already(const struct stat& status) { return seen_files.count({status.st_dev, status.st_ino}) != 0; }

bool seen_before(const struct stat& status) {
  return !seen_files.insert({status.st_dev, status.st_ino}).second;
}

void mark_handled(const std::string& path) {
  struct stat status;
  // A path that stat cannot reach is left unrecorded.
  if (::stat(path.c_str(), &status) == 0) seen_before(status);
}
