// How the reader refuses a damaged archive: every check that finds the
// structure wrong says why, through ZRK_REFUSE("reason"), which throws
// zrk_errors::corrupt. Builds with assertions on (Debug, fuzz) can show the
// reason and the check's file:line on stderr first: fuzz builds always do,
// Debug builds when VEXL_SHOW_REFUSALS is set, so that their program output
// stays as in release. Release builds only throw.
#pragma once

#include "zrk/zrk_format.h"

namespace ZRK {

[[noreturn]] void refuse_archive(const char* reason, const char* file, int line);

}  // namespace ZRK

#define ZRK_REFUSE(reason) ::ZRK::refuse_archive(reason, __FILE__, __LINE__)
