// The compare tool behind -fc, -fcplain and -fcc: the bytes in which a bad
// ROM file differs from a good one, as a listing or as a ready-made entry of
// the fix table.
#pragma once

#include <iostream>
#include <ostream>
#include <string>

// normalise: drop a copier header and undo interleaving before comparing
// (-fc, -fcc); code: write the differences as a fix-table entry (-fcc).
// Returns 0 after a comparison and 1 when either file could not be loaded.
// Loads through load_buffer with the ROM-size rule as size_check, into two
// buffers of its own; both are released and load_buffer, size_check and
// interleave_kind are as before when it returns, so a batch can run after it.
int compare_and_print_fix(const std::string& bad_path, const std::string& good_path, bool normalise, bool code,
                          std::ostream& out = std::cout);
