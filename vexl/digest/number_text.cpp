#include "vexl/digest/number_text.h"

const char* int_to_text(std::int32_t value) {
  static char text[11];  // ten digits of the largest 32-bit value and the end
  // Callers pass counts; taking the value as unsigned keeps a stray negative
  // within the ten digits instead of writing outside the digit range.
  auto rest = static_cast<std::uint32_t>(value);
  char* p = text + sizeof text - 1;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  return p;
}
