/*
 * Hands out blocks below 2 MiB from malloc, with a zero request taken as one byte, and larger ones
 * 2 MiB-aligned with a huge-page hint; free releases either kind.
 */
#include "zrk/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t huge_page = std::size_t(1) << 21;
}

void* allocate_large(std::size_t n) {
  if (n < huge_page) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  void* p = nullptr;
  if (posix_memalign(&p, huge_page, n) != 0) throw std::bad_alloc();
  // Only a hint: without transparent huge pages nothing changes.
  madvise(p, (n + huge_page - 1) & ~(huge_page - 1), MADV_HUGEPAGE);
  return p;
}

void release_large(void* p) { std::free(p); }
