/*
 * Tests run_database_checks on the built-in tables and on small_tables, a small consistent set of
 * ROM, trash and genre tables that each test breaks in one place. run captures both the printed
 * report and the returned flag. replaced builds the expected report by swapping one pass line for
 * its failure text. The find_* and check_* helpers are then tested for the slot they return, where
 * passing tables give 0.
 */
#include "vexl/analysis/database_checks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const all_pass =
    "All games have 8.3 filenames.\n"
    "No 8.3 filename dupes found.\n"
    "All 8.3 filenames have valid length.\n"
    "DB order is correct.\n"
    "Trash DB order is correct.\n"
    "All games in Trash DB have corresponding alternative.\n"
    "All games in the DB have a genre.\n"
    "There are no extras in the Genre list.\n"
    "All checks passed.\n";

TEST(DatabaseChecks, BuiltInTablesPassEveryCheck) {
  std::ostringstream out;
  EXPECT_TRUE(run_database_checks(out));
  // The whole report is compared, so the order of the check lines is part of what is tested.
  EXPECT_EQ(out.str(), all_pass);
}

// A small consistent set of tables that each test breaks in one place.
struct small_tables {
  // Rows are in rising crc32 order, starting with the zero-CRC "Not found" row. Slot 2's
  // 12-character name is accepted only because of its CRC, and "Alpha" appears twice so the genre
  // checks see a repeated title.
  std::vector<rom_db_entry> roms = {
      {0, "", "Not found in Database", 255, 0, 255, 255, "", 0, 0, 0, 0},
      {0x00000010u, "Alpha", "Alpha", 0, 0, 0, 0, "alphaj", 0, 0, 0, 0},
      {0x133E1C5Bu, "Same Game", "Same Game", 0, 0, 0, 0, "SAMEGAME.SFC", 0, 0, 0, 1},
      {0x20000000u, "Beta", "Beta", 1, 0, 0, 0, "betau", 0, 0, 0, 0},
      {0x30000000u, "Alpha", "Alpha", 1, 0, 0, 0, "alphau", 0, 0, 0, 0},
  };
  // Rows are in rising bad CRC order, and each good CRC (third field) matches a ROM row: 0x10
  // matches slot 1 and 0x30000000 matches slot 4.
  std::vector<trash_db_entry> trash = {
      {0, 0, 0},
      {0x00000005u, 0, 0x00000010u},
      {0x40000000u, 0, 0x30000000u},
  };
  // There is one row per distinct ROM title, in name order. The empty first name pairs with ROM
  // slot 0's empty title.
  std::vector<genre_db_entry> genres = {
      {"", 97, 60},
      {"Alpha", 1, 60},
      {"Beta", 86, 60},
      {"Same Game", 70, 60},
  };
  // The view holds raw pointers into the vectors, so it is valid only while this object lives and
  // its vectors are not resized.
  database_view view() const {
    return database_view{roms.data(), static_cast<std::uint32_t>(roms.size()),
                         trash.data(), static_cast<std::uint32_t>(trash.size()),
                         genres.data(), static_cast<std::uint32_t>(genres.size())};
  }
};

std::string run(const small_tables& t, bool* ok = nullptr) {
  std::ostringstream out;
  bool result = run_database_checks(out, t.view());
  if (ok != nullptr) *ok = result;
  return out.str();
}

// Only the first match is replaced. A missing line yields "(line not found)", so the comparison
// fails visibly instead of expecting an unchanged report.
std::string replaced(std::string text, const std::string& line, const std::string& by) {
  std::size_t at = text.find(line);
  return at == std::string::npos ? "(line not found)" : text.replace(at, line.size(), by);
}

const std::string failed = "One or more tests failed. Please contact the developers.\n";

TEST(DatabaseChecks, SmallTablesPass) {
  small_tables t;
  bool ok = false;
  EXPECT_EQ(run(t, &ok), all_pass);
  EXPECT_TRUE(ok);
}

TEST(DatabaseChecks, EachBrokenTableFailsWithItsMessage) {
  struct broken_case {
    const char* name;
    void (*brake)(small_tables&);
    const char* pass_line;
    const char* fail_text;
  };
  // In the record-order case, slot 3's crc32 becomes 1, which is smaller than slot 2's 0x133E1C5B,
  // so slot 3's key is reported.
  const broken_case cases[] = {
      {"missing 8.3 name", [](small_tables& t) { t.roms[3].short_name = ""; },
       "All games have 8.3 filenames.\n", "20000000 has no 8.3 filename.\n"},
      {"duplicate 8.3 name", [](small_tables& t) { t.roms[4].short_name = "alphaj"; },
       "No 8.3 filename dupes found.\n", "00000010 contains a duplicate 8.3 name.\n"},
      {"long 8.3 name", [](small_tables& t) { t.roms[3].short_name = "betabetau"; },
       "All 8.3 filenames have valid length.\n", "betabetau is too long.\n"},
      {"record order", [](small_tables& t) { t.roms[3].crc32 = 0x00000001u; },
       "DB order is correct.\n", "00000001 is in the wrong place in the DB.\n"},
      {"trash order", [](small_tables& t) { t.trash[2].bad_crc32 = 0x00000004u; },
       "Trash DB order is correct.\n", "00000004 is in the wrong place in the trash DB.\n"},
      {"trash alternative", [](small_tables& t) { t.trash[2].good_crc32 = 0x12345678u; },
       "All games in Trash DB have corresponding alternative.\n",
       "Alternative hash 0x12345678, listed for trash game 40000000 does not appear in the main DB.\n"},
      {"game without genre",
       [](small_tables& t) {
         t.genres.erase(t.genres.begin() + 1);  // "Alpha" has two records
       },
       "All games in the DB have a genre.\n",
       "Printing games missing from the Genre Database now..\nAlpha\nAlpha\n"},
  };
  for (const broken_case& c : cases) {
    small_tables t;
    c.brake(t);
    bool ok = true;
    // Each broken table changes exactly one check line, and the closing line becomes the failure
    // message.
    std::string expected = replaced(all_pass, c.pass_line, c.fail_text);
    expected = replaced(expected, "All checks passed.\n", failed);
    EXPECT_EQ(run(t, &ok), expected) << c.name;
    EXPECT_FALSE(ok) << c.name;
  }
}

TEST(DatabaseChecks, ExtraGenreEntryFails) {
  small_tables t;
  // Inserting at slot 2 keeps the names sorted ("Alpha" < "Alphabet" < "Beta"). That is why
  // find_extra_genre_entry reports 2, the first extra row.
  t.genres.insert(t.genres.begin() + 2, genre_db_entry{"Alphabet", 1, 60});
  t.genres.push_back(genre_db_entry{"Zulu", 1, 60});
  bool ok = true;
  std::string expected = replaced(all_pass,
                                  "There are no extras in the Genre list.\nAll checks passed.\n",
                                  "Games which are extra in the Genre DB:\n\nAlphabet\nZulu\n" + failed);
  EXPECT_EQ(run(t, &ok), expected);
  EXPECT_FALSE(ok);
  EXPECT_EQ(find_extra_genre_entry(t.view()), 2u);
}

TEST(DatabaseChecks, FirstOffendingSlots) {
  small_tables t;
  t.roms[1].short_name = "alphau";  // the same as slot 4
  t.roms[2].short_name = "";        // an empty name is never a duplicate
  // The pair is slots 1 and 4, and the lower slot is the one returned.
  EXPECT_EQ(find_duplicate_short_name(t.view()), 1u);
  EXPECT_EQ(find_missing_short_name(t.view()), 2u);
  // Equal neighbouring keys pass the order checks.
  small_tables equal;
  // This gives slot 1 key 0, the same as slot 0, and slot 2 of trash copies slot 1's key 0x5.
  equal.roms[1].crc32 = 0;
  equal.trash[2].bad_crc32 = equal.trash[1].bad_crc32;
  EXPECT_EQ(check_db_order(equal.view()), 0u);
  EXPECT_EQ(check_trash_order(equal.view()), 0u);
  // The three names with their own extension may be long, no other.
  small_tables longer;
  EXPECT_EQ(find_long_short_name(longer.view()), 0u);
  // With a different CRC, "SAMEGAME.SFC" at 12 characters is no longer an allowed exception, so
  // slot 2 is flagged.
  longer.roms[2].crc32 = 0x133E1C5Cu;
  EXPECT_EQ(find_long_short_name(longer.view()), 2u);
}

}  // namespace
