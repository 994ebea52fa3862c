// Access to the third-party fixtures and public data kept beside the
// checkout in ../shared. A user's clone may not have them: tests then skip,
// unless VEXL_REQUIRE_SHARED is set (CI), where a missing folder fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vexl_test {

// Absolute path of ../shared/<relative> seen from the source tree.
std::string shared_path(const std::string& relative);

// Path of <relative> in the source tree (its tools and scripts).
std::string source_path(const std::string& relative);

// True when the path exists; otherwise records a skip or a failure.
bool shared_available(const std::string& path);

}  // namespace vexl_test

// Use at the top of a test: returns from it when the shared folder is absent.
#define VEXL_NEED_SHARED(path)                                                 \
  do {                                                                         \
    if (!::vexl_test::shared_available(path)) {                                \
      if (std::getenv("VEXL_REQUIRE_SHARED") != nullptr &&                     \
          std::string(std::getenv("VEXL_REQUIRE_SHARED")) != "0")              \
        FAIL() << "missing shared folder (VEXL_REQUIRE_SHARED is set): " << (path); \
      GTEST_SKIP() << "shared folder not found, skipping: " << (path);         \
    }                                                                          \
  } while (0)
