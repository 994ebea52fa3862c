/*
 * Formats values as fixed-width hexadecimal into one of three static rings, returning pointers
 * that later calls eventually overwrite.
 */
#include "vexl/digest/hex_text.h"

namespace {

// An 80-byte area with a cursor; room behind it for the longest text.
struct hex_ring {
  char area[80 + 9];
  unsigned cursor = 0;

  const char* write(std::uint32_t value, int digits) {
    if (digits < 0) digits = 0;
    if (digits > 8) digits = 8;
    // A text of n digits uses n + 1 bytes. For 2 digits the starts run 0, 3, ..., 78, then the
    // cursor reaches 81 and the next text restarts at 0.
    if (cursor > 80) cursor = 0;
    char* out = area + cursor;
    for (int i = 0; i < digits; ++i) out[i] = hex_digit(value >> (4 * (digits - 1 - i)));
    out[digits] = '\0';
    cursor += static_cast<unsigned>(digits) + 1;
    return out;
  }
};

hex_ring ring_32, ring_16, ring_8;

}  // namespace

const char* hex_text_32(std::uint32_t value, int digits) { return ring_32.write(value, digits); }
const char* hex_text_16(std::uint16_t value, int digits) { return ring_16.write(value, digits); }
const char* hex_text_8(std::uint8_t value, int digits) { return ring_8.write(value, digits); }
