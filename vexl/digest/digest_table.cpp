/*
 * Maps each fixed row number to a one-shot digest function and its length, and turns a row's
 * digest into hexadecimal text.
 */
#include "vexl/digest/digest_table.h"

#include "vexl/digest/hex_text.h"
#include "vexl/digest/ripemd160.h"
#include "vexl/digest/sha1.h"
#include "vexl/digest/sha2.h"
#include "vexl/digest/tiger.h"
#include "vexl/digest/whirlpool.h"

// Rows must stay in the order of digest_row_number, since the enum values index this array.
const digest_row digest_table[digest_row_count] = {
    {sha1_digest, 20}, {sha256_digest, 32}, {sha512_digest, 64},
    {ripemd160_digest, 20}, {tiger_digest, 24}, {whirlpool_digest, 64},
};

std::string digest_hex(const unsigned char* data, std::uint32_t length, unsigned row) {
  if (row >= digest_row_count) return std::string();
  // 64 bytes holds the longest digest in the table.
  unsigned char digest[64];
  const digest_row& entry = digest_table[row];
  entry.one_shot(digest, data, length);
  std::string text;
  text.reserve(2 * entry.length);
  // Each pair is copied out at once, so the ring's wrapping never shows.
  for (std::uint32_t i = 0; i < entry.length; ++i) text += hex_text_8(digest[i], 2);
  return text;
}
