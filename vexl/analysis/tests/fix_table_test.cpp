#include "vexl/analysis/fix_table.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vexl/analysis/rom_database.h"
#include "vexl/digest/crc32.h"

namespace {

using patch = std::pair<std::uint32_t, std::string>;

struct expected_fix {
  std::uint32_t bad_crc;
  std::uint32_t good_crc;
  std::vector<patch> patches;
  std::uint32_t new_size;  // 0: unchanged
};

const std::vector<patch> star_fox_2_header = {
    {0x7FB0, "01ST2J"}, {0x7FB6, std::string(7, '\0')}, {0x7FBD, "\x06"}, {0x7FBE, std::string(1, '\0')},
    {0x7FBF, std::string(1, '\0')}, {0x7FD6, "\x1A"}, {0x7FDA, "\x33"}, {0x7FDC, "\xC0\xA0\x3F\x5F"}};

std::vector<patch> joined(std::vector<patch> a, const std::vector<patch>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The repairs, written out separately from the product's table and sorted
// by bad CRC-32, so that a slip in either shows.
const std::vector<expected_fix>& expected_fixes() {
  static const std::vector<expected_fix> fixes = {
      {0x199A8FA2, 0x7A313722, {{0x7FD9, "\x02"}, {0x7FDA, "\x33"}, {0x18FE6, "\x29"}}, 0},
      {0x1B3BC708, 0x79F3433D,
       joined({{0x7FC9, "\x32"}, {0xFF9C7, std::string(0x639, '\xFF')}}, star_fox_2_header), 0x100000},
      {0x1BF3DB9A, 0x8F322C56, {{0x7FD5, "\x31"}, {0x7FD6, "\x02"}}, 0},
      {0x1EF90F74, 0x1DC14E8B, {{0x949A0, "\x29"}, {0x949A1, "\x10"}, {0x949A6, "\xF0"}}, 0},
      {0x1FB1CF76, 0x79F3433D, star_fox_2_header, 0},
      {0x340F23E5, 0x448EEC19, {{0x80E6, "\x80"}, {0x80E7, "\xDD"}, {0x80EA, "\xF0"}, {0x80EB, "\x6C"}}, 0},
      {0x3F79EAD7, 0x02972591,
       {{0x7FC0, "MUHAMMAD"}, {0x7FC9, "ALI BOXING"}, {0x7FDA, "\x1F"}, {0x7FDC, "\x25\x8E\xDA\x71"}}, 0},
      {0x40124F6E, 0xCCDA70A8,
       {{0x7FC7, "   "}, {0x7FCB, "      "}, {0x7FD9, "\x02"}, {0x7FDC, "\xDF\xB3\x20\x4C"}}, 0},
      {0x45417117, 0x0F8378A6, {{0x7FB1, "\x31"}, {0x7FDC, "\x78"}, {0x7FDE, "\x87"}}, 0},
      {0x4AB225B5, 0x5FD03CAC, {{0x7FD9, "\x01"}, {0x7FDA, "\x51"}}, 0},
      {0x4E5E8810, 0x77811B34, {{0x7FCC, "TANK "}}, 0},
      {0x61E29C06, 0x12AB22A7,
       {{0x7FB0, "4JATHE"}, {0x7FD9, "\x01"}, {0x7FDA, "\x33"}, {0x80A2, "\xD0"}, {0x80A3, "\x01"}}, 0},
      {0x6810AA95, 0x49C187F3, {{0x7FD7, "\x09"}, {0x7FD8, std::string(1, '\0')}}, 0},
      {0x77FD806A, 0x2EA6B7E8, {{0x245C2D, "\xF6"}, {0x24F4C9, "\x0B"}}, 0},
      {0x8745A442, 0xE9946B84, {{0xFFDC, std::string("\xFF\xFF\0\0", 4)}}, 0},
      {0x8FC452A0, 0x87AAB79A, {{0xFFC0, "SYUTOKO"}, {0xFFDC, "\x2A"}, {0xFFDE, "\xD5"}}, 0},
      {0xB2EDBF88, 0xC3131B49, {{0x7FD5, "\x30"}, {0x7FD6, "\x25"}}, 0},
      {0xC070DDF0, 0x5047E0D4, {{0xFFDA, "\x33"}, {0xFFDC, "\x6D"}, {0xFFDE, "\x92"}}, 0},
      {0xDAC1C838, 0x067E1756,
       {{0x1E, "\x8D"}, {0x1F, "\x0D"}, {0x20, "\x42"}, {0x7FDC, "\xD7\xC8\x28\x37"}}, 0},
      {0xDC1BEB4D, 0xE9946B84, {{0x40FFDC, "\xA8\x83\x57\x7C"}}, 0},
      {0xDDAA7E6B, 0x038212EA, {{0x96, "\xD0"}, {0x99, "\xD0"}, {0xFFC1, "RAGON"}}, 0},
  };
  return fixes;
}

std::uint32_t end_of(const expected_fix& fix) {
  std::uint32_t end = 0;
  for (const auto& p : fix.patches) end = std::max<std::uint32_t>(end, p.first + static_cast<std::uint32_t>(p.second.size()));
  return end;
}

std::uint32_t zlib_crc(const std::vector<unsigned char>& data, std::uint32_t length) {
  return static_cast<std::uint32_t>(crc32(0L, data.data(), length));
}

std::vector<unsigned char> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(gen());
  return v;
}

// Random bytes whose first `size` bytes have the given CRC-32: the four
// bytes before `size` are forged.
std::vector<unsigned char> image_with_crc(std::uint32_t crc, std::uint32_t size, std::uint32_t capacity,
                                          unsigned seed) {
  auto image = random_bytes(capacity, seed);
  crc32_forge(crc32_of(image.data(), size - 4), crc, &image[size - 4]);
  return image;
}

TEST(FixTable, EveryFixPatchesItsBytesAndGivesTheGoodDumpsCrc) {
  ASSERT_EQ(expected_fixes().size(), 21u);
  unsigned seed = 1;
  for (const auto& fix : expected_fixes()) {
    SCOPED_TRACE(testing::Message() << std::hex << fix.bad_crc);
    // Long enough for every patch, ending in four forged bytes that no patch
    // touches; the growing fix gets the image it lengthens.
    const std::uint32_t size = fix.new_size != 0 ? 0xFF9C7 : end_of(fix) + 16;
    const std::uint32_t capacity = std::max(size, fix.new_size);
    auto image = image_with_crc(fix.bad_crc, size, capacity, seed++);
    ASSERT_EQ(zlib_crc(image, size), fix.bad_crc);

    auto expected = image;
    for (const auto& p : fix.patches) std::copy(p.second.begin(), p.second.end(), expected.begin() + p.first);

    std::uint32_t crc = fix.bad_crc, new_size = size;
    ASSERT_TRUE(apply_fix(crc, image.data(), new_size, capacity));
    EXPECT_EQ(crc, fix.good_crc);
    EXPECT_EQ(new_size, fix.new_size != 0 ? fix.new_size : size);
    EXPECT_TRUE(image == expected) << "bytes other than the listed patches changed, or a patch is missing";
  }
}

// The two repairs of one game and the two of another reach the same dump by
// different routes.
TEST(FixTable, SharedGoodDumpsComeFromTheirOwnPatches) {
  std::vector<unsigned char> image(0x410000, 0x11);
  std::uint32_t crc = 0x8745A442, size = 0x410000;
  ASSERT_TRUE(apply_fix(crc, image.data(), size, size));
  EXPECT_EQ(crc, 0xE9946B84u);
  EXPECT_EQ(image[0xFFDC], 0xFF);
  EXPECT_EQ(image[0x40FFDC], 0x11);

  std::fill(image.begin(), image.end(), 0x11);
  crc = 0xDC1BEB4D;
  ASSERT_TRUE(apply_fix(crc, image.data(), size, size));
  EXPECT_EQ(crc, 0xE9946B84u);
  EXPECT_EQ(image[0xFFDC], 0x11);
  EXPECT_EQ(image[0x40FFDC], 0xA8);

  // The newer Star Fox 2 keeps its size; the older one grows to 1 MB.
  std::vector<unsigned char> older(0x100000, 0x22), newer(0xFF9C7, 0x22);
  std::uint32_t older_crc = 0x1B3BC708, older_size = 0xFF9C7;
  std::uint32_t newer_crc = 0x1FB1CF76, newer_size = 0xFF9C7;
  ASSERT_TRUE(apply_fix(older_crc, older.data(), older_size, 0x100000));
  ASSERT_TRUE(apply_fix(newer_crc, newer.data(), newer_size, 0xFF9C7));
  EXPECT_EQ(older_crc, newer_crc);
  EXPECT_EQ(older_size, 0x100000u);
  EXPECT_EQ(newer_size, 0xFF9C7u);
  EXPECT_EQ(older[0x7FC9], 0x32);  // the older compile's own byte
  older[0x7FC9] = 0x22;
  EXPECT_TRUE(std::equal(older.begin() + 0x7FB0, older.begin() + 0x7FE0, newer.begin() + 0x7FB0));
  EXPECT_TRUE(std::all_of(older.begin() + 0xFF9C7, older.end(), [](unsigned char b) { return b == 0xFF; }));
}

// -fix looks the repaired image up again: each repair ends in a dump the
// database knows, but for the one no public dump list holds.
TEST(FixTable, EveryRepairEndsInADumpTheDatabaseKnows) {
  constexpr std::uint32_t in_no_list = 0x067E1756u;
  std::vector<unsigned char> image(0x420000, 0);
  for (const auto& fix : expected_fixes()) {
    std::uint32_t crc = fix.bad_crc, size = std::max(end_of(fix), 0xFF9C7u);
    ASSERT_TRUE(apply_fix(crc, image.data(), size, static_cast<std::uint32_t>(image.size()))) << std::hex << fix.bad_crc;
    if (crc == in_no_list) {
      EXPECT_EQ(db_find_crc(crc), 0u);
      continue;
    }
    const std::uint32_t slot = db_find_crc(crc);
    ASSERT_NE(slot, 0u) << std::hex << crc << " is no database key";
    EXPECT_EQ(rom_db[slot].crc32, crc);
  }
}

TEST(FixTable, OtherCrcsChangeNothing) {
  std::set<std::uint32_t> bad;
  for (const auto& fix : expected_fixes()) bad.insert(fix.bad_crc);
  std::vector<std::uint32_t> others = {0, 0xFFFFFFFF, 0x79F3433D, 0xE9946B84, 0x067E1756};
  for (const auto& fix : expected_fixes()) {
    others.push_back(fix.bad_crc + 1);
    others.push_back(fix.bad_crc - 1);
    others.push_back(fix.bad_crc ^ 0x80000000u);
  }
  // Good dumps: the database's keys (a key that is also a known bad CRC is
  // the database's business, not a good dump here).
  for (std::uint32_t slot = 1; slot < rom_db_count; ++slot)
    if (bad.count(rom_db[slot].crc32) == 0) others.push_back(rom_db[slot].crc32);

  const auto original = random_bytes(0x420000, 99);
  auto image = original;
  for (std::uint32_t crc : others) {
    ASSERT_EQ(bad.count(crc), 0u);
    std::uint32_t c = crc, size = 0x420000;
    EXPECT_FALSE(apply_fix(c, image.data(), size, size)) << std::hex << crc;
    EXPECT_EQ(c, crc);
    EXPECT_EQ(size, 0x420000u);
  }
  EXPECT_TRUE(image == original);
}

// An image whose CRC-32 collides with a known bad dump but which is too short
// for its patches is left alone: the buffers here end exactly where the
// caller says, so the sanitizer build catches any write past them.
TEST(FixTable, AFixThatWouldWriteOutsideTheImageIsNotApplied) {
  for (const auto& fix : expected_fixes()) {
    SCOPED_TRACE(testing::Message() << std::hex << fix.bad_crc);
    const std::uint32_t end = end_of(fix);
    const std::uint32_t short_size = fix.new_size != 0 ? 0xFF9C6 : end - 1;
    for (const std::uint32_t capacity : {short_size, std::max(end, 0x420000u)}) {
      const auto original = random_bytes(capacity, 5);
      auto image = original;
      std::uint32_t crc = fix.bad_crc, size = short_size;
      EXPECT_FALSE(apply_fix(crc, image.data(), size, capacity)) << "capacity " << capacity;
      EXPECT_EQ(crc, fix.bad_crc);
      EXPECT_EQ(size, short_size);
      EXPECT_TRUE(image == original);
    }
  }

  // The growing fix needs room for the whole new size; an image already
  // longer is cut to it, as the good dump is 1 MB.
  const struct {
    std::uint32_t size, capacity;
    bool applied;
  } cases[] = {
      {0xFF9C7, 0xFFFFF, false}, {0xFF9C7, 0x100000, true}, {0x100000, 0x100000, true}, {0x180000, 0x180000, true},
      {0x100, 0x100000, false},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> image(c.capacity, 0x33);
    const auto original = image;
    std::uint32_t crc = 0x1B3BC708, size = c.size;
    EXPECT_EQ(apply_fix(crc, image.data(), size, c.capacity), c.applied) << std::hex << c.size << " " << c.capacity;
    EXPECT_EQ(crc, c.applied ? 0x79F3433Du : 0x1B3BC708u);
    EXPECT_EQ(size, c.applied ? 0x100000u : c.size);
    if (!c.applied) {
      EXPECT_TRUE(image == original);
    }
  }

  // A size beyond the capacity the caller gives is refused too.
  std::vector<unsigned char> image(0x8000, 0);
  std::uint32_t crc = 0xB2EDBF88, size = 0x10000;
  EXPECT_FALSE(apply_fix(crc, image.data(), size, 0x8000));
}

TEST(FixTable, ListingNamesEveryFixInItsStoredOrderAndCase) {
  std::ostringstream out;
  write_fixable_list(out);
  EXPECT_EQ(out.str(),
            "Roms fixable by this version of VEXL:\n"
            "Format: <Bad CRC>, <Game Name (reason)>\n"
            " 0xB2EDBF88 - Metal Combat: Falcon's Revenge hack\n"
            " 0x8745A442 - Tales of Phantasia hack\n"
            " 0xDC1BEB4D - ToP Interleaved+Swapped hack\n"
            " 0x1BF3DB9A - Honkakuha Igo Gosei FX hack\n"
            " 0x6810aa95 - Bazooka Blitzkrieg swapped sizes hack\n"
            " 0x8FC452A0 - Drift King Shutokou Battle 2\n"
            " 0x61E29C06 - The Tick region hack\n"
            " 0x1EF90F74 - Jikkyou Keiba Simulation Stable Star PAL hack\n"
            " 0x45417117 - Winter Gold FX company hack\n"
            " 0x4ab225b5 - So called Krusty's Super Fun House (E)\n"
            " 0x77fd806a - Donkey Kong Country 2 (E) v1.1 bad dump\n"
            " 0x340f23e5 - Donkey Kong Country 3 (U) copier hack\n"
            " 0xDAC1C838 - Silva Saga 2 (J) copier hack\n"
            " 0x1B3BC708 - Star Fox 2 older compile\n"
            " 0x1FB1CF76 - Star Fox 2 newer, but inaccurate header\n"
            " 0x4E5E8810 - Super Battletank U v1.1 - hacked name\n"
            " 0xC070DDF0 - Rockman & Forte - hacked company\n"
            " 0x40124F6E - Dennis (E) - region hack\n"
            " 0xDDAA7E6B - Dragon - The Bruce Lee Story - internal name, copier hack\n"
            " 0x199A8FA2 - Hebereke's Popoon - region hack\n"
            " 0x3F79EAD7 - Muhammad Ali Boxing - internal name hacked\n");
}

}  // namespace
