// Allocation of the coder's multi-megabyte windows and tables. They are
// touched once per byte coded, so first-touch page faults would cost more
// than the coding itself; large blocks ask the kernel for huge pages.
#pragma once

#include <cstddef>

// Uninitialised memory of n bytes; throws std::bad_alloc.
void* allocate_large(std::size_t n);
// Releases what allocate_large returned (null is fine).
void release_large(void* p);
