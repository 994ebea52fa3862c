/*
 * Checks the text that the database listings produce: the verified-dump list, the found counts in
 * name order and in count order, the region names, the parents found in one region but not
 * another, and the special-controller sections. Each listing is run twice. Against small_db, a
 * seven-row table, the whole output is spelled out. Against the built-in tables, only the shape
 * and a few known lines are checked. Called without a view, the listing functions read the
 * built-in tables. One test raises a found count in the shared rom_db and sets it back to zero
 * before any assertion can stop the test.
 */
#include "vexl/analysis/database_listings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// getline splits on '\n', so a final newline adds no empty element, but a blank line before it
// does. The controller test relies on this when it expects the last element to be empty.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A small table in the built-in layout for exact outputs.
rom_db_entry small_roms[] = {
    {0, "", "Not found in Database", 255, 0, 255, 255, "", 0, 0, 0, 0},
    {0x10, "Zeta", "Zeta", 1, 0, 0, 6, "zetau", 3, 0, 0, 1},
    {0x20, "Alpha", "Alpha (Beta)", 0, 0, 1, 1, "alphaj", 0, 0, 0, 0},
    {0x30, "Alpha", "Alpha", 2, 0x10, 0, 3, "alphaeq", 1, 0, 0, 7},
    {0x40, "Alpha", "Alpha", 0, 0, 1, 0, "alphaj2", 1, 0, 0, 0},
    {0x50, "Mid", "Mid", 255, 0x6A, 3, 0, "midx", 0, 0, 0, 1},
    {0x60, "Zeta", "Zeta", 0, 0x01, 6, 6, "zetajb", 0, 0, 0, 0},
};
// The view counts all seven rows, including slot 0's "Not found in Database" row. That is why the
// verified total reads 3/7 while the found list prints only six lines. The rows with a nonzero
// last field (0x10, 0x30 and 0x50) are exactly the three verified lines.
const database_view small_db{small_roms, 7, trash_db, 1, genre_db, 1};

// Lines come in parent-name order. Each one ends in a space after the full name and its country
// and revision tags.
TEST(DatabaseListings, VerifiedListingShape) {
  std::ostringstream out;
  list_verified(out, small_db);
  EXPECT_EQ(out.str(),
            "  --Verified Dumps--\n\n"
            "Alpha: Alpha (Europe) (R2.0) \n"
            "Mid: Mid (Unknown) \n"
            "Zeta: Zeta (USA) \n"
            "\nVerified 3/7\n");
}

TEST(DatabaseListings, VerifiedListingOfTheBuiltInTables) {
  std::ostringstream out;
  list_verified(out);
  std::vector<std::string> lines = lines_of(out.str());
  // Besides the body, the output has four lines: the heading, the blank line after it, the blank
  // line before the total, and the total.
  ASSERT_EQ(lines.size(), verified_count + 4);
  EXPECT_EQ(lines[0], "  --Verified Dumps--");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(), "Verified " + std::to_string(verified_count) + "/" + std::to_string(rom_db_count));
  std::vector<std::string> body(lines.begin() + 2, lines.end() - 2);
  EXPECT_NE(std::find(body.begin(), body.end(),
                      "Garry Kitchen's Super Battletank: Garry Kitchen's Super Battletank - War in the Gulf "
                      "(USA) (R1.1) "),
            body.end());
  EXPECT_NE(std::find(body.begin(), body.end(), "Same Game: Same Game (Japan) "), body.end());
  EXPECT_EQ(std::count(body.begin(), body.end(), "NBA Jam: NBA Jam (USA) (R1.1) "), 0);  // not verified
}

// Slot 0 never appears. The count order sorts by rising found count and keeps the name order among
// equal counts. The three zero-count rows and the two Alpha rows with count 1 keep their relative
// order from the name listing.
TEST(DatabaseListings, FoundListInBothOrders) {
  std::ostringstream by_name, by_count;
  write_found_list(by_name, false, small_db);
  write_found_list(by_count, true, small_db);
  EXPECT_EQ(by_name.str(),
            "Alpha: Alpha (Japan) Found: 1\n"
            "Alpha: Alpha (Europe) (R2.0) Found: 1\n"
            "Alpha: Alpha (Beta) (Japan) Found: 0\n"
            "Mid: Mid (Unknown) Found: 0\n"
            "Zeta: Zeta (Japan) (R1.1) Found: 0\n"
            "Zeta: Zeta (USA) Found: 3\n");
  EXPECT_EQ(by_count.str(),
            "Alpha: Alpha (Beta) (Japan) Found: 0\n"
            "Mid: Mid (Unknown) Found: 0\n"
            "Zeta: Zeta (Japan) (R1.1) Found: 0\n"
            "Alpha: Alpha (Japan) Found: 1\n"
            "Alpha: Alpha (Europe) (R2.0) Found: 1\n"
            "Zeta: Zeta (USA) Found: 3\n");
}

TEST(DatabaseListings, FoundListOfTheBuiltInTablesShowsTheRunsCounts) {
  // A lookup miss returns slot 0, so the assertion confirms that the record exists before its
  // count is changed.
  std::uint32_t jam = db_find_crc(0x8F42CAE7u);
  ASSERT_NE(jam, 0u);
  rom_db[jam].found = 300;  // beyond 8 bits: still counted, never wrapped
  std::ostringstream out;
  write_found_list(out, true);
  // The count is reset before any assertion runs, so a failed check cannot leave the raised value
  // for later tests.
  rom_db[jam].found = 0;
  std::vector<std::string> lines = lines_of(out.str());
  // The output holds every record except slot 0. The largest count sorts last.
  ASSERT_EQ(lines.size(), rom_db_count - 1);
  EXPECT_EQ(lines.back(), "NBA Jam: NBA Jam (USA) (R1.1) Found: 300");
}

TEST(DatabaseListings, RegionList) {
  std::vector<std::string> lines = lines_of(list_regions());
  // The output has nineteen numbered regions, 0 to 18, followed by 255 for Unknown.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "0: Japan");
  EXPECT_EQ(lines[14], "14: Japan & USA");
  EXPECT_EQ(lines[18], "18: Japan, USA, Europe");
  EXPECT_EQ(lines[19], "255: Unknown");
}

const char* const usage_text =
    "-region prints out which Parent ROMs are in the database for\n"
    "        region 1 but not region 2.\n"
    "\n"
    "Usage:\n"
    "            vexl -region [num1] [num2]\n"
    "\n"
    "The following region numbers are available:\n"
    "\n";

// In small_db the Japan parents are Alpha and Zeta, and the only USA parent is Zeta, so only Alpha
// remains. A region compared with itself leaves just the heading, the 72-dash rule and a blank
// line.
TEST(DatabaseListings, RegionDifference) {
  std::ostringstream out;
  list_region(out, "0", "1", small_db);
  EXPECT_EQ(out.str(), "Parent ROMs in region \"Japan\" but not in region \"USA\"\n" + std::string(72, '-') +
                           "\nAlpha\n\n");
  std::ostringstream same;
  list_region(same, "1", "1", small_db);
  EXPECT_EQ(same.str(), "Parent ROMs in region \"USA\" but not in region \"USA\"\n" + std::string(72, '-') + "\n\n");
  std::ostringstream unknown;
  list_region(unknown, "255", "", small_db);  // an empty argument reads as 0
  EXPECT_EQ(unknown.str(), "Parent ROMs in region \"Unknown\" but not in region \"Japan\"\n" +
                               std::string(72, '-') + "\nMid\n\n");
}

TEST(DatabaseListings, RegionUsageForBadArguments) {
  // The cases are: a number past 18 that is not 255, a non-number, a null second argument, two
  // nulls, a negative number, 256, and a value too large for any integer. Unlike the empty string
  // above, each of these gets the usage text, the region list and a newline.
  const char* cases[][2] = {{"19", "0"}, {"x", "0"}, {"1", nullptr}, {nullptr, nullptr},
                            {"1", "-1"}, {"256", "0"}, {"0", "99999999999999999999"}};
  for (auto& c : cases) {
    std::ostringstream out;
    list_region(out, c[0], c[1]);
    EXPECT_EQ(out.str(), usage_text + list_regions() + "\n") << (c[0] ? c[0] : "null");
  }
}

// The expected answer is built from the raw records, skipping slot 0. The test then checks that
// list_region_difference(1, 0) is sorted, has no duplicates, holds only USA parents absent from
// Japan, and misses none of them.
TEST(DatabaseListings, RegionDifferenceOfTheBuiltInTables) {
  std::set<std::string> japan, usa;
  for (std::uint32_t slot = 1; slot < rom_db_count; ++slot) {
    if (rom_db[slot].country == 0) japan.insert(rom_db[slot].parent_name);
    if (rom_db[slot].country == 1) usa.insert(rom_db[slot].parent_name);
  }
  std::vector<std::string> names = lines_of(list_region_difference(1, 0));
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    EXPECT_EQ(usa.count(name), 1u) << name;
    EXPECT_EQ(japan.count(name), 0u) << name;
  }
  std::size_t expected = 0;
  for (const std::string& name : usa) expected += japan.count(name) == 0;
  EXPECT_EQ(names.size(), expected);
  EXPECT_EQ(list_region_difference(1, 1), "");
}

// Two Alpha rows and two Zeta rows carry nonzero controller values, yet each parent appears at
// most once under any heading.
TEST(DatabaseListings, SpecialControllersOfASmallTable) {
  EXPECT_EQ(list_special_controllers(small_db),
            "Mouse:\n"
            "Alpha: Port 1 & 2\n"
            "\n"
            "Super Scope:\n"
            "Alpha: Port 2\n"
            "Mid: Port 1\n"
            "\n"
            "The Multitap:\n"
            "Zeta: Port 2\n"
            "\n");
}

// A heading is a nonempty line that opens the output or follows a blank one. The eight headings
// must come in this order, and the output ends with the blank line that closes the last section.
TEST(DatabaseListings, SpecialControllersOfTheBuiltInTables) {
  std::vector<std::string> lines = lines_of(list_special_controllers());
  std::vector<std::string> headings;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i == 0 || lines[i - 1].empty())
      if (!lines[i].empty()) headings.push_back(lines[i]);
  std::vector<std::string> expected = {"Mouse:", "Super Scope:", "Konami's Justifier:", "The Multitap:",
                                       "Mouse/S. Scope/Gamepad:", "Lasabirdie:", "Barcode Battler:",
                                       "Miracle Piano Keyboard:"};
  EXPECT_EQ(headings, expected);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NBA Jam: Port 2"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Mario Paint: Port 1"), lines.end());
  EXPECT_TRUE(lines.back().empty());
}

}  // namespace
