// The shared pieces of the archive format: DOS times and the bounded
// parse of the raw file table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zrk/zrk_file_table.h"
#include "zrk/zrk_format.h"

namespace {

using ZRK::zrk_errors;

// A tm_isdst of -1 lets mktime decide whether daylight saving applies, so the times compare in
// local time.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(ZrkFormat, DosTimesKeepTwoSecondsOfResolutionInLocalTime) {
  std::uint16_t date = 0, time = 0;
  ZRK::to_dos_time(local_time(2024, 2, 29, 23, 58, 44), date, time);
  // Year offset from 1980 in bits 9 and up, month in bits 5 to 8, and day in the low five bits.
  EXPECT_EQ(date, (2024 - 1980) << 9 | 2 << 5 | 29);
  // Seconds are stored halved, so 44 becomes 22 in the low five bits.
  EXPECT_EQ(time, 23 << 11 | 58 << 5 | 22);
  EXPECT_EQ(ZRK::from_dos_time(date, time), local_time(2024, 2, 29, 23, 58, 44));

  // An odd second reads back one second earlier.
  ZRK::to_dos_time(local_time(1999, 12, 31, 0, 0, 59), date, time);
  EXPECT_EQ(ZRK::from_dos_time(date, time), local_time(1999, 12, 31, 0, 0, 58));

  ZRK::to_dos_time(local_time(1980, 1, 1, 0, 0, 0), date, time);
  // 0x21 is year offset 0, month 1 and day 1.
  EXPECT_EQ(date, 0x21);
  EXPECT_EQ(time, 0);
}

TEST(ZrkFormat, TimesOutsideTheFieldsRangeTakeTheNearestOne) {
  std::uint16_t date = 0, time = 0;
  // Masked to seven bits, 1979 would read back as 2107.
  ZRK::to_dos_time(local_time(1979, 6, 1, 12, 0, 0), date, time);
  EXPECT_EQ(ZRK::from_dos_time(date, time), local_time(1980, 1, 1, 0, 0, 0));
  // time_t 0 lies before 1980, so it takes the earliest value that fits.
  ZRK::to_dos_time(0, date, time);
  EXPECT_EQ(ZRK::from_dos_time(date, time), local_time(1980, 1, 1, 0, 0, 0));
  // That far-off year exists only in a wider time_t, and it clamps to the largest value the fields
  // hold, including 58 seconds.
  if (sizeof(std::time_t) > 4) {
    ZRK::to_dos_time(local_time(2200, 1, 1, 0, 0, 0), date, time);
    EXPECT_EQ(ZRK::from_dos_time(date, time), local_time(2107, 12, 31, 23, 59, 58));
  }
}

// Builds one raw table entry: the name and comment, each ended by a zero, then 12 big-endian bytes
// of size, CRC, date and time.
std::string entry(const std::string& name, const std::string& comment, std::uint32_t size,
                  std::uint32_t crc = 0x11223344) {
  std::string e = name + '\0' + comment + '\0';
  unsigned char fixed[12];
  store_be32(fixed, size);
  store_be32(fixed + 4, crc);
  store_be16(fixed + 8, 0x5821);
  store_be16(fixed + 10, 0x6000);
  return e + std::string(reinterpret_cast<char*>(fixed), 12);
}

std::vector<ZRK::zrk_file_entry> parse(const std::string& table) {
  return ZRK::parse_file_table(reinterpret_cast<const unsigned char*>(table.data()), table.size());
}

TEST(ZrkFileTable, WhatIsSerialisedParsesBack) {
  std::vector<ZRK::zrk_file_entry> files(3);
  files[0].name = "a";
  files[1].name = "Game (E).smc";
  files[1].comment = "dumped twice";
  files[1].size = 0x800200;
  files[1].crc32 = 0xDEADBEEF;
  files[1].dos_date = 0x1234;
  files[1].dos_time = 0xFEDC;
  files[2].name = std::string(300, 'x');
  std::string raw = ZRK::serialise_file_table(files);
  // The entries take 1 + 14, 12 + 12 + 14 and 300 + 14 bytes: name, comment, two zeros and 12
  // fixed bytes.
  EXPECT_EQ(raw.size(), 1 + 14 + 12 + 12 + 14 + 300 + 14u);
  EXPECT_EQ(raw.substr(0, 2), std::string("a\0", 2));
  std::vector<ZRK::zrk_file_entry> back = parse(raw);
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].name, files[i].name);
    EXPECT_EQ(back[i].comment, files[i].comment);
    EXPECT_EQ(back[i].size, files[i].size);
    EXPECT_EQ(back[i].crc32, files[i].crc32);
    EXPECT_EQ(back[i].dos_date, files[i].dos_date);
    EXPECT_EQ(back[i].dos_time, files[i].dos_time);
    EXPECT_EQ(back[i].data, nullptr);
  }
  // An empty table parses to no entries rather than being refused.
  EXPECT_TRUE(parse("").empty());
}

// Each case must throw zrk_errors::corrupt. The last two have sizes that sum to 2^32 and wrap to 1
// in 32 bits: 0x80000000 + 0x80000000 and 0xFFFFFFFF + 2.
TEST(ZrkFileTable, EveryInconsistentTableIsRefused) {
  const std::string good = entry("game.smc", "", 100);
  const struct {
    const char* what;
    std::string table;
  } cases[] = {
      {"a name without its zero", "game.smc"},
      {"a comment without its zero", std::string("game.smc\0note", 13)},
      {"the fixed fields cut short", good.substr(0, good.size() - 1)},
      {"an empty name", entry("", "", 100)},
      {"bytes after the last entry", good + "x"},
      {"fourteen bytes after the last entry", good + std::string(14, 'x')},
      {"a second entry cut short", good + entry("b", "", 1).substr(0, 14)},
      {"members together one byte past 4 GiB", entry("a", "", 0x80000000) + entry("b", "", 0x80000000)},
      {"sizes that wrap 32 bits", entry("a", "", 0xFFFFFFFF) + entry("b", "", 2)},
  };
  for (const auto& c : cases) {
    // A copy of exactly the table's length, so that a read past it shows
    // under the sanitizer.
    std::vector<unsigned char> copy(c.table.begin(), c.table.end());
    try {
      ZRK::parse_file_table(copy.data(), copy.size());
      ADD_FAILURE() << c.what << ": accepted";
    } catch (zrk_errors e) {
      // A different error value fails the case, as does any other exception type, which escapes
      // the catch.
      EXPECT_EQ(e, zrk_errors::corrupt) << c.what;
    }
  }
  // A set far larger than any image is fine while it fits 32 bits.
  EXPECT_EQ(parse(good + entry("b", "", ZRK::max_total_size - 100)).size(), 2u);
}

}  // namespace
