// The extra field a copied zip member is written with: every stored byte
// but the zip64 blocks, or a refusal where minizip's own zip64 block would
// change what the stored bytes say; and whether minizip's reader finds the
// comment that follows the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexl/files/zip_extra_field.h"

namespace {

// Builds one extra-field record as a zip stores it: the id and the data length, each as two
// little-endian bytes, then the data. For example, field(0x5455, five bytes) gives 55 54 05 00 and
// then the five bytes, nine bytes in all.
std::vector<char> field(unsigned id, const std::string& data) {
  std::string f = {static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), static_cast<char>(data.size() & 0xFF),
                   static_cast<char>(data.size() >> 8)};
  f += data;
  return std::vector<char>(f.begin(), f.end());
}

// Takes the left operand by value, so joining records such as unix_time + custom leaves both named
// vectors unchanged for later cases.
std::vector<char> operator+(std::vector<char> a, const std::vector<char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ZipExtraField, KeepsStoredBytesLessZip64BlocksOrRefuses) {
  const std::vector<char> unix_time = field(0x5455, std::string("\x03\x01\x02\x03\x04", 5));
  const std::vector<char> custom = field(0xCAFE, std::string("vexl\0\xff", 6));
  // A zip64 block is any record with id 0x0001, whatever its data; here it has 16 bytes.
  const std::vector<char> zip64 = field(0x0001, std::string(16, '\x7f'));
  // Three bytes are fewer than the four-byte record header, so no record can be read from them.
  const std::vector<char> short_tail = {'\x07', '\x08', '\x09'};
  const std::vector<char> overrun = field(0x7075, "abc");  // claims 9 bytes, holds 3
  std::vector<char> overrun_tail = overrun;
  // Index 2 is the low byte of the length, so the header now says 9 where only 3 data bytes
  // follow.
  overrun_tail[2] = 9;
  const std::vector<char> none;
  // appended is the size of the block written after the carried bytes, written is the expected
  // return value, and carried is the expected output. The size limit works like this: a 0xCAFE
  // record with 0xFFFF-4-19 data bytes is 0xFFFF-19 bytes long, and adding 20 goes one byte past
  // 0xFFFF, so it is refused. With one data byte fewer, the total is exactly 0xFFFF, which fits.
  const struct {
    const char* what;
    std::vector<char> stored;
    std::size_t appended;
    bool written;
    std::vector<char> carried;
  } cases[] = {
      {"empty", none, 0, true, none},
      {"empty, block after", none, 20, true, none},
      {"whole fields", unix_time + custom, 0, true, unix_time + custom},
      {"whole fields, block after", unix_time + custom, 20, true, unix_time + custom},
      {"zip64 block left out", unix_time + zip64 + custom, 0, true, unix_time + custom},
      {"short tail kept", custom + short_tail, 0, true, custom + short_tail},
      {"overrunning field kept", custom + overrun_tail, 0, true, custom + overrun_tail},
      {"tail alone kept", short_tail, 0, true, short_tail},
      {"zip64 block left out before a tail", zip64 + short_tail, 0, true, short_tail},
      {"short tail, block after", custom + short_tail, 20, false, {}},
      {"overrunning field, block after", overrun_tail, 12, false, {}},
      {"no room for the block", field(0xCAFE, std::string(0xFFFF - 4 - 19, 'x')), 20, false, {}},
      {"just room for the block", field(0xCAFE, std::string(0xFFFF - 4 - 20, 'x')), 20, true,
       field(0xCAFE, std::string(0xFFFF - 4 - 20, 'x'))},
  };
  for (const auto& c : cases) {
    // The output starts as '?' so that a result which leaves it untouched, or adds to it instead
    // of replacing it, fails the comparison.
    std::vector<char> carried = {'?'};
    EXPECT_EQ(carried_extra_field(c.stored, c.appended, carried), c.written) << c.what;
    // On a refusal, the test makes no claim about what the output holds.
    if (c.written) {
      EXPECT_EQ(carried, c.carried) << c.what;
    }
  }
}

TEST(ZipExtraField, MinizipFindsTheCommentOnlyAfterWholeFieldsWithoutZip64Blocks) {
  const std::vector<char> custom = field(0xCAFE, "vexl");
  std::vector<char> overrun = field(0x7075, "abc");
  overrun[2] = 9;
  const struct {
    const char* what;
    std::vector<char> extra;
    bool found;
  } cases[] = {
      {"no extra field", {}, true},
      {"whole fields", custom + field(0x5455, "12345"), true},
      {"an empty field", field(0xCAFE, ""), true},
      {"a zip64 block", field(0x0001, std::string(16, '\0')) + custom, false},
      {"a zip64 block at the end", custom + field(0x0001, std::string(8, '\0')), false},
      {"a short tail", custom + std::vector<char>{'\x07', '\x08'}, false},
      {"an overrunning field", custom + overrun, false},
  };
  // A comment is expected to be found only when the extra field is empty or made wholly of
  // complete records, none of them with id 0x0001.
  for (const auto& c : cases) EXPECT_EQ(comment_found_after(c.extra), c.found) << c.what;
}

}  // namespace
