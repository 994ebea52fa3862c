/*
 * Checks the ROM record table and the genre table, which are both looked up by key and return 0 on
 * a miss: slot 0 of rom_db is the "Not found" record. The tests confirm that every stored key
 * finds its own slot, that keys ascend strictly, and that neighbouring non-keys miss. Further
 * tests check the per-record limits on names, country, revision and ports, and that each record's
 * parent has a genre entry. The rest covers the fixed name tables and the text helpers for ports,
 * countries, companies and revisions. One of these, company_name, hands back the same storage for
 * every unknown code.
 */
#include "vexl/analysis/rom_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Returns the record for a CRC and fails the test, printing the CRC in hex, if there is none. On a
// miss it still returns slot 0, so the field checks that follow read valid memory.
const rom_db_entry& record(std::uint32_t crc) {
  std::uint32_t slot = db_find_crc(crc);
  EXPECT_NE(slot, 0u) << std::hex << crc;
  return rom_db[slot];
}

// Slot 0 is what any failed lookup points to, so its fields are the "unknown" values: country 255,
// ports 255 and empty names.
TEST(RomDatabase, NotFoundRecordInSlotZero) {
  const rom_db_entry& r = rom_db[0];
  EXPECT_EQ(r.crc32, 0u);
  EXPECT_STREQ(r.parent_name, "");
  EXPECT_STREQ(r.full_name, "Not found in Database");
  EXPECT_EQ(r.country, 255);
  EXPECT_EQ(r.revision, 0);
  EXPECT_EQ(r.port1, 255);
  EXPECT_EQ(r.port2, 255);
  EXPECT_STREQ(r.short_name, "");
  EXPECT_EQ(r.md5_high, 0u);
  EXPECT_EQ(r.md5_low, 0u);
  EXPECT_EQ(r.verified, 0);
}

TEST(RomDatabase, NbaJamUsaRevisionOneHasAllItsFields) {
  const rom_db_entry& r = record(0x8F42CAE7u);
  EXPECT_STREQ(r.parent_name, "NBA Jam");
  EXPECT_STREQ(r.full_name, "NBA Jam");
  EXPECT_EQ(r.country, 1);
  EXPECT_EQ(r.revision, 0x01);
  EXPECT_EQ(r.port1, 0);
  EXPECT_EQ(r.port2, 6);  // four-player game: multitap in port 2
  EXPECT_STREQ(r.short_name, "nbajamub");
  EXPECT_EQ(r.found, 0u);
  // MD5 of "NBA Jam (USA) (Rev 1)" in the public dump list.
  EXPECT_EQ(r.md5_high, 0x6EE56E3FDFA9543Eull);
  EXPECT_EQ(r.md5_low, 0xF7755A08897767ECull);
}

TEST(RomDatabase, MultiPartBaseCartsAndTheirPacks) {
  struct row {
    std::uint32_t crc;
    const char* parent;
    const char* full;
    const char* short_name;
  };
  const row rows[] = {
      {0x133E1C5Bu, "Same Game", "Same Game", "SAMEGAME.SFC"},
      {0x845E420Du, "SD Gundam G Next", "SD Gundam G Next", "G-NEXT.SFC"},
      {0x9B4CA911u, "Sufami Turbo", "SuFami Turbo", "STBIOS.BIN"},
  };
  for (const row& x : rows) {
    const rom_db_entry& r = record(x.crc);
    EXPECT_STREQ(r.parent_name, x.parent);
    EXPECT_STREQ(r.full_name, x.full);
    EXPECT_STREQ(r.short_name, x.short_name);
    EXPECT_EQ(r.country, 0);
    EXPECT_EQ(r.revision, 0);
    // Only the fact that the record is marked verified is checked, not any particular flag value.
    EXPECT_NE(r.verified, 0);
  }
  // The data packs and slot carts that the split writes out are known too.
  EXPECT_STREQ(record(0x4C3439C2u).full_name, "Same Game - Chara Cassette (ROM)");
  EXPECT_STREQ(record(0x12A80829u).full_name, "Same Game - Chara Data Shuu (ROM)");
  EXPECT_STREQ(record(0x60B1B7E0u).full_name, "SD Gundam G Next - Unit & Map Collection (ROM)");
  EXPECT_NE(db_find_crc(0x8EB753F3u), 0u);  // a Sufami Turbo slot cart
}

// A key of 0, a key of 0xFFFFFFFF and one below the smallest stored key must all miss. Then every
// slot is walked for the checks below.
TEST(RomDatabase, LookupFindsEveryKeyAndNothingElse) {
  EXPECT_EQ(db_find_crc(0), 0u);
  EXPECT_EQ(db_find_crc(rom_db[1].crc32), 1u);
  EXPECT_EQ(db_find_crc(rom_db[rom_db_count - 1].crc32), rom_db_count - 1);
  EXPECT_EQ(db_find_crc(0xFFFFFFFFu), 0u);
  // One below the smallest stored key, so a lookup that rounded to the nearest entry would fail
  // here.
  EXPECT_EQ(db_find_crc(rom_db[1].crc32 - 1), 0u);
  for (std::uint32_t slot = 1; slot < rom_db_count; ++slot) {
    ASSERT_EQ(db_find_crc(rom_db[slot].crc32), slot);
    // Strictly increasing keys also rule out two records sharing a CRC.
    ASSERT_GT(rom_db[slot].crc32, rom_db[slot - 1].crc32);
    std::uint32_t next = rom_db[slot].crc32 + 1;
    // The slot + 1 bound keeps the check from reading past the last record. Key + 1 is expected to
    // miss only when it is not itself the next stored key.
    bool next_is_key = slot + 1 < rom_db_count && rom_db[slot + 1].crc32 == next;
    if (!next_is_key) {
      ASSERT_EQ(db_find_crc(next), 0u);
    }
  }
}

// Each record's parent name, full name, country and revision together must be unique, and each
// short name must be unique across the table.
TEST(RomDatabase, RecordsKeepTheTableInvariants) {
  std::set<std::tuple<std::string, std::string, int, int>> identities;
  std::set<std::string> short_names;
  for (std::uint32_t slot = 1; slot < rom_db_count; ++slot) {
    const rom_db_entry& r = rom_db[slot];
    EXPECT_TRUE(identities.emplace(r.parent_name, r.full_name, r.country, r.revision).second)
        << r.full_name;
    EXPECT_LE(std::strlen(r.full_name), 71u) << r.full_name;
    EXPECT_EQ(std::strchr(r.full_name, '/'), nullptr);
    EXPECT_EQ(std::strchr(r.parent_name, '/'), nullptr);
    EXPECT_TRUE(short_names.insert(r.short_name).second) << r.short_name;
    // Valid countries are 0 to 18, matching the codes country_name names, plus 255 for unknown.
    EXPECT_TRUE(r.country <= 18 || r.country == 255);
    // The high nibble of the revision must not exceed 7. For example, 0x52 has a high nibble of 5.
    EXPECT_LE(r.revision >> 4, 7);
    EXPECT_LE(r.port1, 12);
    EXPECT_LE(r.port2, 12);
    // Every parent name must resolve in the genre table, so a genre lookup for any record never
    // falls back to slot 0.
    EXPECT_NE(genre_find(r.parent_name), 0u) << r.parent_name;
  }
}

TEST(GenreDatabase, LookupsAndNames) {
  EXPECT_EQ(genre_count(), genre_db_count);
  EXPECT_EQ(genre_find(""), 0u);
  // A null name is accepted and treated as a miss, like the empty string.
  EXPECT_EQ(genre_find(nullptr), 0u);
  EXPECT_EQ(genre_find("No Such Game At All"), 0u);
  EXPECT_STREQ(genre1_name(0), "Unknown");
  EXPECT_STREQ(genre2_name(0), "None");
  EXPECT_EQ(genre_find(genre_db[1].parent_name), 1u);
  EXPECT_EQ(genre_find(genre_db[genre_db_count - 1].parent_name), genre_db_count - 1);
  for (std::uint32_t slot = 1; slot < genre_db_count; ++slot) {
    ASSERT_EQ(genre_find(genre_db[slot].parent_name), slot);
    // Names must ascend strictly in strcmp order, which also means no parent name appears twice.
    ASSERT_LT(std::strcmp(genre_db[slot - 1].parent_name, genre_db[slot].parent_name), 0);
    // Both genre indices must be within genre_names, so genre1_name and genre2_name stay in range.
    ASSERT_LT(genre_db[slot].genre1, genre_name_count);
    ASSERT_LT(genre_db[slot].genre2, genre_name_count);
  }
  std::uint32_t jam = genre_find("NBA Jam");
  ASSERT_NE(jam, 0u);
  EXPECT_STREQ(genre1_name(jam), "Sports");
  EXPECT_STREQ(genre2_name(jam), "None");
  EXPECT_STREQ(genre_names[0], "360");
  EXPECT_STREQ(genre_names[59], "NEEDNAME");
  EXPECT_STREQ(genre_names[105], "Wrestling");
}

TEST(NameTables, InterleaveAndLicenseeNames) {
  EXPECT_STREQ(interleave_names[0], "None");
  EXPECT_STREQ(interleave_names[3], "GD Deinterleaved");
  EXPECT_STREQ(interleave_names[8], "Stupid LoROM to Hi");
  EXPECT_STREQ(licensee_names[0], "Unlicensed");
  EXPECT_STREQ(licensee_names[1], "Nintendo");
  EXPECT_STREQ(licensee_names[7], "");
  EXPECT_STREQ(licensee_names[8], "Capcom");
  EXPECT_STREQ(licensee_names[665], "Yojigen");
  std::uint32_t named = 0;
  // Empty entries such as slot 7 are skipped, so licensee_name_count counts named slots only, not
  // the array length.
  for (const char* name : licensee_names) named += name[0] != '\0';
  EXPECT_EQ(named, licensee_name_count);
}

TEST(CodeTexts, PortNames) {
  const char* expected[] = {"Gamepad", "Mouse", "Mouse/Gamepad", "Super Scope", "S. Scope/Gamepad",
                            "Konami's Justifier", "The Multitap", "Mouse/S. Scope/Gamepad",
                            "Mouse/Multitap", "Lasabirdie", "Barcode Battler",
                            "Miracle Piano Keyboard", "Pachinko"};
  for (int code = 0; code < 13; ++code) EXPECT_EQ(port_name(static_cast<std::uint8_t>(code)), expected[code]);
  EXPECT_EQ(port_name(13), "???");
  EXPECT_EQ(port_name(255), "???");
}

TEST(CodeTexts, CountryNames) {
  EXPECT_EQ(country_name(0), "Japan");
  EXPECT_EQ(country_name(7), "The Netherlands");
  EXPECT_EQ(country_name(13), "South Korea");
  EXPECT_EQ(country_name(14), "Japan & USA");
  EXPECT_EQ(country_name(18), "Japan, USA, Europe");
  EXPECT_EQ(country_name(19), "???");
  EXPECT_EQ(country_name(254), "???");
  EXPECT_EQ(country_name(255), "Unknown");
}

// A LoROM image big enough for its internal header at 0x7FC0.
std::vector<unsigned char> image_with_maker(unsigned char maker, const char* code) {
  // The buffer is 0x8000 bytes, the smallest that holds a header at 0x7FC0. The maker byte goes to
  // 0x7FDA and the two code characters to 0x7FB0 and 0x7FB1.
  std::vector<unsigned char> image(0x8000, 0);
  image[0x7FC0 + 0x1A] = maker;
  image[0x7FC0 - 0x10] = static_cast<unsigned char>(code[0]);
  image[0x7FC0 - 0x0F] = static_cast<unsigned char>(code[1]);
  return image;
}

TEST(CodeTexts, CompanyName) {
  struct row {
    unsigned char maker;
    const char* code;
    const char* text;
  };
  // With maker 0x33, the expected rows match reading the two characters as base-36 digits with
  // lower case folded. For example, "01" is 1, "ih" is 18*36+17 = 665 and "zz" is 35*36+35 = 1295.
  const row rows[] = {
      {0x01, "\0\0", "Nintendo"},
      {0x08, "\0\0", "Capcom"},
      {0x07, "\0\0", "? - Code: 07"},     // empty slot
      {0x33, "01", "Nintendo"},           // extended header
      {0x33, "ih", "Yojigen"},            // lower case read as upper, last slot
      {0x33, "zz", "? - Code: ZZ"},       // index 1295: beyond the table
      {0x33, "\x01" "A", "Unlicensed"},   // not alphanumeric
      {0x33, "0-", "Unlicensed"},
  };
  for (const row& x : rows) {
    std::vector<unsigned char> image = image_with_maker(x.maker, x.code);
    EXPECT_STREQ(company_name(image.data(), 0x7FC0), x.text) << int(x.maker) << " " << x.code;
  }
  // The unknown-code text lives in one area that the next unknown code reuses.
  std::vector<unsigned char> a = image_with_maker(0x07, "\0\0");
  std::vector<unsigned char> b = image_with_maker(0x33, "zz");
  const char* first = company_name(a.data(), 0x7FC0);
  const char* second = company_name(b.data(), 0x7FC0);
  // Both calls return the same pointer, so the first text is overwritten by the second. A caller
  // must copy the text before asking about another unknown code.
  EXPECT_EQ(first, second);
}

// The country tag is added for 0 to 18 and omitted for 19 and 255. The revision tag shows the high
// nibble + 1 and the low nibble, so 0x52 gives R6.2. It is dropped when either nibble is above 9
// (0x6A, 0xA0) or the value is 0.
TEST(CodeTexts, AppendCountryRevision) {
  struct row {
    std::uint8_t country, revision;
    const char* text;
  };
  const row rows[] = {
      {1, 0x01, "NBA Jam (U) (R1.1)"},   {255, 0x00, "NBA Jam"},
      {17, 0x00, "NBA Jam (B)"},         {18, 0x52, "NBA Jam (J,U,E) (R6.2)"},
      {0, 0x6A, "NBA Jam (J)"},          {19, 0x10, "NBA Jam (R2.0)"},
      {14, 0x99, "NBA Jam (J,U) (R10.9)"}, {16, 0xA0, "NBA Jam (Aus)"},
  };
  for (const row& x : rows) {
    // There are 23 bytes of room. The longest expected result, "NBA Jam (J,U,E) (R6.2)", is 22
    // characters, so it fits exactly with its terminator.
    char buffer[7 + 16] = "NBA Jam";
    append_country_revision(buffer, x.country, x.revision);
    EXPECT_STREQ(buffer, x.text);
  }
}

TEST(CodeTexts, RevisionText) {
  // The text carries a trailing space. For example, 0x79 gives R8.9: the high nibble 7 plus one,
  // then the low nibble 9.
  EXPECT_STREQ(revision_text(0x01), "(R1.1) ");
  EXPECT_STREQ(revision_text(0x10), "(R2.0) ");
  EXPECT_STREQ(revision_text(0x79), "(R8.9) ");
  EXPECT_STREQ(revision_text(0x00), "");
  EXPECT_STREQ(revision_text(0x0A), "");
  EXPECT_STREQ(revision_text(0xA0), "");
}

}  // namespace
