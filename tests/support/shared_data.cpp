/*
 * Resolves paths under the source root, taken from VEXL_SOURCE_DIR or else the
 * VEXL_DEFAULT_SOURCE_DIR macro, and under ../shared beside it; existence is a plain stat.
 */
#include "tests/support/shared_data.h"

#include <sys/stat.h>

#include <cstdlib>

namespace vexl_test {

std::string source_path(const std::string& relative) {
  const char* env = std::getenv("VEXL_SOURCE_DIR");
  std::string root = env != nullptr ? env : VEXL_DEFAULT_SOURCE_DIR;
  return root + "/" + relative;
}

std::string shared_path(const std::string& relative) { return source_path("../shared/" + relative); }

bool shared_available(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace vexl_test
