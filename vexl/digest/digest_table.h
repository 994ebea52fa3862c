// The digests a report can show, by fixed row number, and their texts.
#pragma once

#include <cstdint>
#include <string>

using digest_function = void (*)(unsigned char* out, const unsigned char* data, std::uint32_t length);

struct digest_row {
  digest_function one_shot;
  std::uint32_t length;  // digest bytes
};

enum digest_row_number : unsigned {
  digest_sha1 = 0,
  digest_sha256 = 1,
  digest_sha512 = 2,
  digest_ripemd160 = 3,
  digest_tiger = 4,
  digest_whirlpool = 5,
};

constexpr unsigned digest_row_count = 6;
extern const digest_row digest_table[digest_row_count];

// The row's digest of the data as upper-case hexadecimal, two digits a byte.
std::string digest_hex(const unsigned char* data, std::uint32_t length, unsigned row);
