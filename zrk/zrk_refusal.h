// How the reader refuses a damaged archive: every check that finds the
// structure wrong says why, through ZRK_REFUSE("reason"), which throws
// zrk_errors::corrupt. Builds with assertions on (Debug, and the fuzz
// build) print the reason and the check's file:line on stderr first when
// VEXL_SHOW_REFUSALS is set, e.g. when rerunning a fuzz artifact; unset,
// the program's output stays as in release, and a fuzz run is not flooded
// by the refusals that are most inputs' right outcome. Release builds only
// throw.
#pragma once

#include "zrk/zrk_format.h"

namespace ZRK {

[[noreturn]] void refuse_archive(const char* reason, const char* file, int line);

}  // namespace ZRK

#define ZRK_REFUSE(reason) ::ZRK::refuse_archive(reason, __FILE__, __LINE__)
