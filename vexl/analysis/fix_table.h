// Known hacked or badly dumped images that -fix turns back into the good
// dump by patching a few bytes, and the -fixable listing of them. Both come
// from one table, so the listing always names exactly the repairable dumps.
#pragma once

#include <cstdint>
#include <ostream>

// When crc is the CRC-32 of a known bad image, patches that image in place,
// sets crc to the good dump's CRC-32 (a constant of the fix, not computed),
// sets size when the fix changes it, and returns true. Anything else returns
// false and changes nothing.
//
// image holds size bytes (offsets count from the headerless, de-interleaved
// image) in a buffer of capacity bytes. A fix is applied only when every
// byte it writes lies inside the image as the fix leaves it and inside the
// buffer; otherwise the CRC-32 merely collides with a known bad dump, and
// the image is left alone (false) rather than patched beyond its end.
bool apply_fix(std::uint32_t& crc, unsigned char* image, std::uint32_t& size, std::uint32_t capacity);

// -fixable: the heading and one line per repairable dump.
void write_fixable_list(std::ostream& out);
