/*
 * Holds the encoder settings for each level and converts between time_t and the packed MS-DOS date
 * and time fields.
 */
#include "zrk/zrk_format.h"

namespace ZRK {

const zrk_compression_level compression_levels[4] = {
    {1, 0x100000, 64},
    {2, 0x400000, 128},
    {2, 0x2000000, 255},
    {2, 0x4000000, 261},
};

void to_dos_time(std::time_t t, std::uint16_t& dos_date, std::uint16_t& dos_time) {
  std::tm local{};
  // tm_year counts from 1900, so below 80 means before 1980; a failed conversion gets the same
  // earliest value.
  if (localtime_r(&t, &local) == nullptr || local.tm_year < 80) {
    // Masking the year to its 7 bits would turn 1979 into 2107.
    dos_date = 1 | 1 << 5;  // 1 January 1980, midnight
    dos_time = 0;
    return;
  }
  if (local.tm_year > 80 + 127) {
    // This is the last moment the fields can hold; 29 stands for second 58.
    dos_date = static_cast<std::uint16_t>(31 | 12 << 5 | 127 << 9);
    dos_time = static_cast<std::uint16_t>(29 | 59 << 5 | 23 << 11);
    return;
  }
  // Bits 0-4 hold the day, bits 5-8 the month 1-12, and bits 9-15 the years since 1980.
  dos_date = static_cast<std::uint16_t>((local.tm_mday & 0x1F) | ((local.tm_mon + 1) & 0x0F) << 5 |
                                        ((local.tm_year - 80) & 0x7F) << 9);
  // Seconds are halved, so odd seconds round down: 14:30:45 packs as 22 | 30<<5 | 14<<11 = 29654.
  dos_time = static_cast<std::uint16_t>(((local.tm_sec >> 1) & 0x1F) | (local.tm_min & 0x3F) << 5 |
                                        (local.tm_hour & 0x1F) << 11);
}

std::time_t from_dos_time(std::uint16_t dos_date, std::uint16_t dos_time) {
  std::tm local{};
  local.tm_sec = (dos_time & 0x1F) * 2;
  local.tm_min = (dos_time >> 5) & 0x3F;
  local.tm_hour = dos_time >> 11;
  local.tm_mday = dos_date & 0x1F;
  local.tm_mon = ((dos_date >> 5) & 0x0F) - 1;
  local.tm_year = (dos_date >> 9) + 80;
  local.tm_isdst = -1;  // the system decides whether summer time applied
  // mktime normalises out-of-range fields, such as day 0, instead of rejecting them, and returns
  // -1 when it cannot convert.
  return std::mktime(&local);
}

}  // namespace ZRK
