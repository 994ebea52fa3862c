// Decimal text of a count.
#pragma once

#include <cstdint>

// Decimal digits of value (0 or more), no sign, no leading zeros. The text
// lives in one static buffer that the next call overwrites.
const char* int_to_text(std::int32_t value);
