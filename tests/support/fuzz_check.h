// The fuzz harnesses' one way to state a promise: FUZZ_CHECK(condition)
// prints the condition and its file:line to stderr when it does not hold,
// then traps, so the run stops with an artifact and a log that says which
// promise broke. Used in fuzz targets only; it stays on in every build.
#pragma once

#include <cstdio>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                                     \
    }                                                                                       \
  } while (0)
