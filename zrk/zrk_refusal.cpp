/*
 * Reports a structural check's refusal: with assertions on and VEXL_SHOW_REFUSALS set it prints
 * reason and location, then always throws zrk_errors::corrupt.
 */
#include "zrk/zrk_refusal.h"

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#endif

namespace ZRK {

void refuse_archive(const char* reason, const char* file, int line) {
#ifndef NDEBUG
  if (std::getenv("VEXL_SHOW_REFUSALS") != nullptr)
    std::fprintf(stderr, "%s:%d: ZRK archive refused: %s\n", file, line, reason);
#else
  (void)reason;
  (void)file;
  (void)line;
#endif
  throw zrk_errors::corrupt;
}

}  // namespace ZRK
