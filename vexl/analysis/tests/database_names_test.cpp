// The names the database gives: every full name well formed, and what
// -rename and -ren83 make of each record a file name of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "vexl/analysis/rom_database.h"

namespace {

// The one title of the dump list whose own parentheses do not pair up.
constexpr std::uint32_t odekake_lester = 0x8D89A8E8u;

// Compares the last strlen(end) characters of the text.
bool ends_with(const std::string& text, const char* end) {
  const std::size_t n = std::strlen(end);
  // The size test runs first so that size() - n cannot wrap around when the text is shorter than
  // the suffix.
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Why a name is not well formed, or "" when it is.
std::string flaw_of(const std::string& name) {
  // Stored full names stay within 71 characters. The nine-case test's last name has 88 characters
  // and fails here before any other check runs.
  if (name.size() > 71) return "longer than 71 characters";
  // Parenthesis depth, counted from left to right.
  int depth = 0;
  for (char c : name) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    // A negative depth means a ')' came before any open '('. For example, "Wario no Mori)" reaches
    // -1 at its last character. The check sits inside the loop because a later '(' would bring the
    // final total back to zero and hide the error.
    if (depth < 0) return "a ')' without its '('";
  }
  // A positive depth after the whole name means a '(' was never closed. For example, "(1996-9-8,
  // Part (SoundLink Magazine, Magazine)" ends at depth 1.
  if (depth != 0) return "a '(' without its ')'";
  // The text before each tag, and the whole name, must not end in a connector.
  std::size_t tag = name.find(" (");
  // Each pass checks one prefix: first the text before the first " (", then the text before each
  // later one, and finally the whole name, once tag is npos.
  for (;;) {
    // substr with npos takes everything, so the final pass sees the whole name.
    const std::string before = name.substr(0, tag);
    // " +" and " -" carry their space, so a word that merely ends in a hyphen passes. "&" has no
    // space, so it catches both "Shigeru &" and a glued "X&". The lone " " catches a trailing
    // space or a double space before a tag. For "Bakushow Mondai no Silicon Chounaikai (1997-2-1)
    // + (SoundLink Magazine)", the second prefix ends in " +" and is rejected. For "Legend of
    // Zelda, (REV-F) (Digital)", the first prefix already fails on ",".
    for (const char* end : {" +", " -", ",", "&", ":", ";", " "})
      if (ends_with(before, end)) return std::string("ends in \"") + end + "\" before a tag or at the end";
    // The function returns only here, after the whole name has passed the connector checks, so ""
    // means every prefix was examined.
    if (tag == std::string::npos) return "";
    // Searching from tag + 2 skips the " (" just found. The loop therefore always advances and
    // ends once find returns npos.
    tag = name.find(" (", tag + 2);
  }
}

// Each flawed case is caught by a different check: an unclosed '(', " +" before a tag, "," before
// a tag, a trailing " -", "&" before a tag, a stray ')', and a length over 71.
TEST(DatabaseNames, FlawsAreSeen) {
  const struct {
    const char* name;
    bool well_formed;
  } cases[] = {
      {"Game Tora no Chou Ooana (1996-9-8, Part 2) + SateSupo DX - Dai-2-gou", true},
      {"Ren & Stimpy Show, The - Buckeroo$!", true},
      {"Game Tora no Chou Ooana (1996-9-8, Part (SoundLink Magazine, Magazine)", false},
      {"Bakushow Mondai no Silicon Chounaikai (1997-2-1) + (SoundLink Magazine)", false},
      {"Legend of Zelda, (REV-F) (Digital)", false},
      {"Kouryaku Casino Bar -", false},
      {"Izumiya Shigeru & (1995-6-11)", false},
      {"Wario no Mori)", false},
      {"Wario no Mori - Event Version 1 (Rerun) (1996-3-31) + BS KureKure Mou Race - 4 Tsuki-Gou", false},
  };
  // flaw_of returns "" exactly when a name is well formed, so the test compares emptiness with the
  // expected verdict and prints the name on a mismatch.
  for (const auto& c : cases) EXPECT_EQ(flaw_of(c.name).empty(), c.well_formed) << c.name;
}

// The loop starts at slot 0, so the placeholder record's name must also follow the rules.
TEST(DatabaseNames, EveryFullNameIsWellFormed) {
  for (std::uint32_t slot = 0; slot < rom_db_count; ++slot) {
    const rom_db_entry& r = rom_db[slot];
    // This CRC is the one exemption, because its title ends with a '(' that has no ')' and would
    // fail the depth check.
    if (r.crc32 == odekake_lester) continue;
    EXPECT_EQ(flaw_of(r.full_name), "") << std::hex << r.crc32 << " " << r.full_name;
  }
  // Pins the exempt record's exact name, so the exemption cannot cover a different or edited
  // title. If the CRC were missing, db_find_crc would return 0, which points at the placeholder,
  // whose name differs, so this check fails in that case too.
  EXPECT_STREQ(rom_db[db_find_crc(odekake_lester)].full_name, "Odekake Lester - Lelele no Le (^^;");
}

std::string folded(std::string name) {
  // Spaces become '_' and letters become lowercase, so "Zeta Usa" and "zeta_USA" fold to the same
  // key "zeta_usa". The unsigned char cast keeps tolower defined for bytes above 127.
  for (char& c : name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The parent name is no part of a file name, so it does not count here.
TEST(DatabaseNames, EveryRecordRenamesToAFileOfItsOwn) {
  // Each map keeps the first CRC that claimed a key. emplace leaves an existing entry in place, so
  // on a clash first->second gives the earlier record's CRC to print next to the current one.
  std::map<std::string, std::uint32_t> targets;
  std::map<std::string, std::uint32_t> stems;
  // Slot 0 is skipped because it is the placeholder, not a dump.
  for (std::uint32_t slot = 1; slot < rom_db_count; ++slot) {
    const rom_db_entry& r = rom_db[slot];
    // The buffer holds a full name of at most 71 characters plus the appended tags. The name is
    // copied because append_country_revision writes into the buffer it is given, not into the
    // table's string.
    char target[128];
    std::snprintf(target, sizeof target, "%s", r.full_name);
    // Two records may share a full name only if their country or revision tags tell the results
    // apart.
    append_country_revision(target, r.country, r.revision);
    // Unique also where case does not count, and with -nospaces.
    const auto t = targets.emplace(folded(target), r.crc32);
    EXPECT_TRUE(t.second) << target << ": " << std::hex << r.crc32 << " and " << t.first->second;
    // Short names are compared only by their stem, the text before the first '.', folded the same
    // way. A name with no dot is taken whole, because find returns npos and substr then keeps
    // everything.
    std::string stem = r.short_name;
    stem = folded(stem.substr(0, stem.find('.')));
    const auto s = stems.emplace(stem, r.crc32);
    // For example, "alphaj" and "ALPHAJ.x" both yield the stem "alphaj" and would be reported as
    // one clash.
    EXPECT_TRUE(s.second) << r.short_name << ": " << std::hex << r.crc32 << " and " << s.first->second;
  }
}

// Every case is a record whose dump-list title was too long. The expected names show what
// shortening keeps: trailing phrases after " - " or " + " and some tags are dropped. Tags that
// tell sibling dumps apart stay, such as (NTSC) against (PAL), REV letters, and broadcast dates
// like (4-4) and (9-29).
TEST(DatabaseNames, LongNamesLoseWholePhrasesAndKeepTheTagsThatTellDumpsApart) {
  // The dump list's name without region, language and revision, and the
  // record's full name.
  const struct {
    // The key passed to db_find_crc.
    std::uint32_t crc;
    const char* whole;
    const char* full;
  } cases[] = {
      {0x0A7BD0CFu, "Carrot Man and The Great Garden Getaway (Proto) (SNESDEV 2025) (NTSC) (Aftermarket) (Unl)",
       "Carrot Man and The Great Garden Getaway (Proto) (SNESDEV 2025) (NTSC)"},
      {0xE6980711u, "Carrot Man and The Great Garden Getaway (Proto) (SNESDEV 2025) (PAL) (Aftermarket) (Unl)",
       "Carrot Man and The Great Garden Getaway (Proto) (SNESDEV 2025) (PAL)"},
      {0x0E204FBDu, "Donkey Kong Country - Competition Cartridge (Competition Cart, Nintendo Power mail-order)",
       "Donkey Kong Country - Competition Cartridge"},
      {0xE71B7C31u, "Downtown - Nekketsu Baseball Monogatari - Yakyuu de Shoubu da! Kunio-kun",
       "Downtown - Nekketsu Baseball Monogatari"},
      {0xC6887A9Eu, "Ganbare Goemon 3 - Shishi Juurokubee no Karakuri Manjigatame (Virtual Console)",
       "Ganbare Goemon 3 (Virtual Console)"},
      {0x3C2E08AEu, "Hoshi no Kirby Super Deluxe (Hoshi no Kirby - 20 Shuunen Special Collection)",
       "Hoshi no Kirby Super Deluxe (20 Shuunen Special Collection)"},
      {0x6CACD79Cu, "Legend of Zelda, The (REV-F) (Digital) (NES Conversion) (Aftermarket) (Unl)",
       "Legend of Zelda, The (REV-F) (Digital) (NES Conversion) (Aftermarket)"},
      {0xE4BD1859u, "Legend of Zelda, The (REV-G) (Digital) (NES Conversion) (Aftermarket) (Unl)",
       "Legend of Zelda, The (REV-G) (Digital) (NES Conversion) (Aftermarket)"},
      {0xC0AD8FC7u, "Legend of Zelda, The (REV-H) (Digital) (NES Conversion) (Aftermarket) (Unl)",
       "Legend of Zelda, The (REV-H) (Digital) (NES Conversion) (Aftermarket)"},
      {0xCB5F6855u, "Legend of Zelda, The (REV-I) (Digital) (NES Conversion) (Aftermarket) (Unl)",
       "Legend of Zelda, The (REV-I) (Digital) (NES Conversion) (Aftermarket)"},
      {0xD664DBFAu, "Mike Tyson's Punch-Out!! (2024) (REV-B) (NES Conversion) (Aftermarket) (Unl)",
       "Mike Tyson's Punch-Out!! (2024) (REV-B) (NES Conversion) (Aftermarket)"},
      {0xBB3421A3u, "Mike Tyson's Punch-Out!! (2024) (REV-C) (NES Conversion) (Aftermarket) (Unl)",
       "Mike Tyson's Punch-Out!! (2024) (REV-C) (NES Conversion) (Aftermarket)"},
      {0xA78DE923u, "Mike Tyson's Punch-Out!! (2025) (REV-B) (NES Conversion) (Aftermarket) (Unl)",
       "Mike Tyson's Punch-Out!! (2025) (REV-B) (NES Conversion) (Aftermarket)"},
      {0xC879FBC0u, "Skipp and Friends - Unexpected Journey (PDroms Competition 4.01) (Aftermarket) (Unl)",
       "Skipp and Friends - Unexpected Journey (PDroms Competition 4.01)"},
      {0x881EC69Du, "Super Nazo Puyo Tsuu - Rulue no Tetsuwan Hanjouki (Beta) ('96 Tokyo Omocha Show)",
       "Super Nazo Puyo Tsuu (Beta) ('96 Tokyo Omocha Show)"},
      {0xC9A34685u, "Teenage Mutant Ninja Turtles (REV-A) (NES Conversion) (Aftermarket) (Unl)",
       "Teenage Mutant Ninja Turtles (REV-A) (NES Conversion) (Aftermarket)"},
      {0xF1F59F0Fu, "Teenage Mutant Ninja Turtles - Mutant Warriors (The Cowabunga Collection)",
       "Teenage Mutant Ninja Turtles (The Cowabunga Collection)"},
      {0x36D08B33u, "Teenage Mutant Ninja Turtles - Tournament Fighters (The Cowabunga Collection)",
       "Teenage Mutant Ninja Turtles (The Cowabunga Collection)"},
      {0xA12DBCE4u, "Teenage Mutant Ninja Turtles - Turtles in Time (The Cowabunga Collection)",
       "Turtles in Time (The Cowabunga Collection)"},
      {0x372AF410u, "Teenage Mutant Ninja Turtles IV - Turtles in Time (The Cowabunga Collection)",
       "Teenage Mutant Ninja Turtles IV (The Cowabunga Collection)"},
      {0xE7339DA0u, "Zelda II - The Adventure of Link (REV-G) (NES Conversion) (Aftermarket) (Unl)",
       "Zelda II - The Adventure of Link (REV-G) (NES Conversion) (Aftermarket)"},
      {0x1357D141u, "Zelda II - The Adventure of Link (REV-H) (NES Conversion) (Aftermarket) (Unl)",
       "Zelda II - The Adventure of Link (REV-H) (NES Conversion) (Aftermarket)"},
      {0x1317E63Bu, "Zelda no Densetsu - Kamigami no Triforce (Virtual Console, Switch Online)",
       "Zelda no Densetsu (Virtual Console, Switch Online)"},
      {0xB657D92Bu, "AK LIVE Hit Gang (1995-4-28) + Game Tora no Ooana (1995-4-28) (SoundLink Magazine)",
       "AK LIVE Hit Gang (1995-4-28) + Game Tora no Ooana (1995-4-28)"},
      {0xAB4A85A8u, "BS F-Zero Grand Prix - Dai-4-shuu - Ace League (Premiere) (1997-1-19) (SoundLink)",
       "BS F-Zero Grand Prix - Dai-4-shuu - Ace League (Premiere) (1997-1-19)"},
      {0xD42EA2E0u, "BS Fire Emblem - Akaneia Senki Hen - Dai-1-wa - Palace Kanraku (4-4) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-1-wa - Palace Kanraku (4-4)"},
      {0x2BCDF855u, "BS Fire Emblem - Akaneia Senki Hen - Dai-1-wa - Palace Kanraku (9-29) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-1-wa - Palace Kanraku (9-29)"},
      {0xFCAAFE47u, "BS Fire Emblem - Akaneia Senki Hen - Dai-2-wa - Akai Ryuu Kishi (4-13) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-2-wa - Akai Ryuu Kishi (4-13)"},
      {0xF002D4F7u, "BS Fire Emblem - Akaneia Senki Hen - Dai-3-wa - Seigi no Touzokudan (10-18) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-3-wa (10-18) (SoundLink)"},
      {0xE3A31FCFu, "BS Fire Emblem - Akaneia Senki Hen - Dai-3-wa - Seigi no Touzokudan (12-15) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-3-wa (12-15) (SoundLink)"},
      {0x3D3EB686u, "BS Fire Emblem - Akaneia Senki Hen - Dai-3-wa - Seigi no Touzokudan (4-21) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-3-wa (4-21) (SoundLink)"},
      {0xF5C19C84u, "BS Fire Emblem - Akaneia Senki Hen - Dai-4-wa - Hajimari no Toki (4-28) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-4-wa - Hajimari no Toki (4-28)"},
      {0x6CA61C7Bu, "BS Fire Emblem - Akaneia Senki Hen - Dai-4-wa - Hajimari no Toki (4-29) (SoundLink)",
       "BS Fire Emblem - Akaneia Senki Hen - Dai-4-wa - Hajimari no Toki (4-29)"},
      {0x3FF4DBE6u, "BS KureKure Mou Race - 4 Tsuki-Gou (4-10) + Alf to Hakase no Daibouken (6-17) (Data Pack)",
       "BS KureKure Mou Race - 4 Tsuki-Gou (4-10) + Alf to Hakase no Daibouken"},
      {0x4AE1FDEBu, "BS Tantei Club - Yuki ni Kieta Kako - Kouhen (Premiere) (1997-2-23) (SoundLink)",
       "BS Tantei Club - Yuki ni Kieta Kako - Kouhen (Premiere) (1997-2-23)"},
      {0x834055A7u, "BS Tantei Club - Yuki ni Kieta Kako - Kouhen (Premiere) (1997-2-24) (SoundLink)",
       "BS Tantei Club - Yuki ni Kieta Kako - Kouhen (Premiere) (1997-2-24)"},
      {0x8A452BBFu, "Bakushow Mondai no Natsuyasumi no Ousama (1995-8-12) (SoundLink Magazine)",
       "Bakushow Mondai no Natsuyasumi no Ousama (1995-8-12)"},
      {0xB17BB916u, "Bakushow Mondai no Silicon Chounaikai (1996-9-14) + Super Formation Soccer (9-22) (SoundLink Magazine, Game)",
       "Bakushow Mondai no Silicon Chounaikai (1996-9-14)"},
      {0x54A6EC22u, "Bakushow Mondai no Silicon Chounaikai (1997-2-1) + Bakushow Mondai no Silicon Chounaikai (1997-2-8) (SoundLink Magazine)",
       "Bakushow Mondai no Silicon Chounaikai (1997-2-1) (SoundLink Magazine)"},
      {0x0D56DF69u, "Derby Stallion 96 - Nintendo Breeders' Cup National Betting Championship - Tournament 1 (1996-9-1) (SoundLink)",
       "Derby Stallion 96 (1996-9-1) (SoundLink)"},
      {0xFA452889u, "Do-Re-Mi de Faa~! Vol. 3 (1997-4-13) + Mini Yonku Suta Jiamu (SoundLink Magazine, Magazine)",
       "Do-Re-Mi de Faa~! Vol. 3 (1997-4-13) + Mini Yonku Suta Jiamu"},
      {0x6D9A5494u, "Excitebike - Bunbun Mario Battle - Stadium 1 (Premiere) (1997-5-11) (SoundLink)",
       "Excitebike - Bunbun Mario Battle - Stadium 1 (Premiere) (1997-5-11)"},
      {0x59D5E1C5u, "Excitebike - Bunbun Mario Battle - Stadium 2 (Premiere) (1997-5-18) (SoundLink)",
       "Excitebike - Bunbun Mario Battle - Stadium 2 (Premiere) (1997-5-18)"},
      {0x84D46CA9u, "Excitebike - Bunbun Mario Battle - Stadium 3 (Premiere) (1997-11-5) (SoundLink)",
       "Excitebike - Bunbun Mario Battle - Stadium 3 (Premiere) (1997-11-5)"},
      {0x081DC413u, "Game Tora no Chou Ooana (1995-6-23, Part 2) + Undake 30 - Same Game Daisakusen - Mario Version (10-30) (SoundLink Magazine, Game)",
       "Game Tora no Chou Ooana (1995-6-23, Part 2) + Undake 30"},
      {0xFD5AFE1Bu, "Game Tora no Chou Ooana (1996-9-8, Part 2) + SateSupo DX - Dai-2-gou (9-8) (SoundLink Magazine, Magazine)",
       "Game Tora no Chou Ooana (1996-9-8, Part 2) + SateSupo DX - Dai-2-gou"},
      {0xF9AA48DEu, "Game Tora no Ooana (1995-5-19) + Uchida Yuki (1995-7-22) (SoundLink Magazine)",
       "Game Tora no Ooana (1995-5-19) + Uchida Yuki (1995-7-22)"},
      {0xCA32F489u, "Game Tora no Taikoban No. 25 (1998-9-13) + Game Tora no Taikoban No. 26 (1998-9-20) (Magazine)",
       "Game Tora no Taikoban No. 25 (1998-9-13) + Game Tora no Taikoban No. 26"},
      {0xD2D96E70u, "Game Tora no Taikoban No. 52 (1999-3-21) + Game Tora no Taikoban No. 53 (1999-3-28) (Magazine)",
       "Game Tora no Taikoban No. 52 (1999-3-21) + Game Tora no Taikoban No. 53"},
      {0xDB2168D8u, "Houkago no Ousama (1995-10-4) + AK LIVE Hit Gang (1995-10-9) (SoundLink Magazine)",
       "Houkago no Ousama (1995-10-4) + AK LIVE Hit Gang (1995-10-9)"},
      {0xF0FDF2AEu, "Ijuin Hikaru no Houkago no Ousama (1996-2-5) + Game Tora no Ooana Special (1996-3-7) (SoundLink Magazine)",
       "Ijuin Hikaru no Houkago no Ousama (1996-2-5) (SoundLink Magazine)"},
      {0xA178543Cu, "Izumiya Shigeru & Hamasaki Ayumi - Okami Ga Kita!! (1995-6-11) (SoundLink Magazine)",
       "Izumiya Shigeru & Hamasaki Ayumi - Okami Ga Kita!! (1995-6-11)"},
      {0x85EBB7CCu, "Kodomo Chousadan Mighty Pockets - Chousa 1 - Junk-ya Black no Ie (SoundLink)",
       "Kodomo Chousadan Mighty Pockets - Chousa 1 - Junk-ya Black no Ie"},
      {0x188C9ACBu, "Kodomo Chousadan Mighty Pockets - Chousa 2 - Hanzai Toshi Big Apple (SoundLink)",
       "Kodomo Chousadan Mighty Pockets - Chousa 2 - Hanzai Toshi Big Apple"},
      {0x9910C393u, "Kodomo Chousadan Mighty Pockets - Chousa 3 - Kyakusen Queen Patra no Nazo (1998-3-24) (SoundLink)",
       "Kodomo Chousadan Mighty Pockets - Chousa 3 (1998-3-24) (SoundLink)"},
      {0xCC59EC94u, "Kodomo Chousadan Mighty Pockets - Chousa 3 - Kyakusen Queen Patra no Nazo (1998-5-24) (SoundLink)",
       "Kodomo Chousadan Mighty Pockets - Chousa 3 (1998-5-24) (SoundLink)"},
      {0xE2CF441Bu, "Kouryaku Casino Bar Nichiyoubi - Roulette (10-15) + Game Tora no Ooana Special (1996-2-24)",
       "Kouryaku Casino Bar Nichiyoubi - Roulette (10-15)"},
      {0xF4DF0912u, "Kouryaku Casino Bar Nichiyoubi - Roulette (10-15) + Kouryaku Casino Bar Kinyoubi - Slots (10-13)",
       "Kouryaku Casino Bar Nichiyoubi - Roulette"},
      {0x390C560Fu, "Kouryaku Casino Bar Suiyoubi - Poker (10-4) + Kouryaku Casino Bar Kinyoubi - Slots (10-6)",
       "Kouryaku Casino Bar Suiyoubi - Poker (10-4)"},
      {0xF3928D74u, "Lily Franky Theater - Live Action Version (1995-9-25) (SoundLink Magazine)",
       "Lily Franky Theater - Live Action Version (1995-9-25)"},
      {0x0836869Eu, "Mirai-gata Idol Kaihatsu System - Media Strawberry - Vol. 12 (SoundLink Magazine)",
       "Mirai-gata Idol Kaihatsu System - Media Strawberry - Vol. 12"},
      {0x286FF72Fu, "Okirakukouza + Kanaderu Score + Satesupo DX - Dai-5-gou (Data, Magazine)",
       "Okirakukouza + Kanaderu Score + Satesupo DX - Dai-5-gou"},
      {0xC3C1E7BBu, "Otakuman wa do Itsuda! (1995-5-19) + Game Tora no Ooana (1995-5-19) (SoundLink Magazine)",
       "Otakuman wa do Itsuda! (1995-5-19) + Game Tora no Ooana (1995-5-19)"},
      {0x35B13217u, "RPG Tsukuru 2 + Bakushow Mondai no Houkago no Ousama (1995-6-6) (Data, SoundLink Magazine)",
       "RPG Tsukuru 2 + Bakushow Mondai no Houkago no Ousama (1995-6-6)"},
      {0x9C9F3CF5u, "Rika & Hitomi (3-29) + Tamori no Picross (1995-8-1) (SoundLink Magazine, Game)",
       "Rika & Hitomi (3-29) + Tamori no Picross (1995-8-1)"},
      {0x41047583u, "Ryouma de Yuku - Kanaderu Score (5-7) + Yusuke Akamatsu Theater (5-7) (Data, SoundLink Magazine)",
       "Ryouma de Yuku - Kanaderu Score (5-7) + Yusuke Akamatsu Theater (5-7)"},
      {0x194A643Fu, "Ryouma de Yuku - Kanaderu Score (6-30) + Ryouma de Yuku - Kanaderu Score (8-4) (Data Pack)",
       "Ryouma de Yuku - Kanaderu Score (6-30) + Ryouma de Yuku (Data Pack)"},
      {0x23168B9Au, "Satella Yokochou - 8-24 Gou + Super Soukoban (4-4) (SoundLink Magazine, Game)",
       "Satella Yokochou - 8-24 Gou + Super Soukoban (4-4)"},
      {0x615DE4CAu, "Soreyuke Ebisumaru Karakuri Meiro - Kieta Goemon no Nazo!! (Satellaview)",
       "Soreyuke Ebisumaru Karakuri Meiro (Satellaview)"},
      {0x0BB960C9u, "Sound Journal for Lovers - Valentine Special Vol. 1 (4-14) (SoundLink Magazine)",
       "Sound Journal for Lovers - Valentine Special Vol. 1 (4-14)"},
      {0x5B5D88F7u, "Sound Journal for Lovers - Valentine Special Vol. 1 (Premiere) (1998-2-8) (SoundLink Magazine)",
       "Sound Journal for Lovers (Premiere) (1998-2-8) (SoundLink Magazine)"},
      {0x4957C61Bu, "Sound Novel 1 + Ijuin Hikaru no Kai Denpa Hasshin Kichi (1996-11-9) (Data, SoundLink Magazine)",
       "Sound Novel 1 + Ijuin Hikaru no Kai Denpa Hasshin Kichi (1996-11-9)"},
      {0xA623CC18u, "Square Magazine (1995-11-7) + Square Magazine (1995-11-21) (SoundLink Magazine)",
       "Square Magazine (1995-11-7) + Square Magazine (1995-11-21)"},
      {0x5BFA1181u, "Square Magazine (1995-12-5) + Lily Franky Theater - Live Action Version (1995-12-4) (SoundLink Magazine)",
       "Square Magazine (1995-12-5) + Lily Franky Theater - Live Action Version"},
      {0x572168C1u, "St. GIGA Choujou Kessen (2-15) + Konae-chan no Dokidoki Penguin Kazoku (12-22) (SoundLink Magazine, Game)",
       "St. GIGA Choujou Kessen (2-15) + Konae-chan no Dokidoki Penguin Kazoku"},
      {0xB4E8484Du, "Super Puyo Puyo Tsuu Remix (3-4) + Bakushow Mondai no Silicon Chounaikai (1997-2-1 and 1997-2-8)",
       "Super Puyo Puyo Tsuu Remix (3-4)"},
      {0xCBE9D3C8u, "Super Puyo Puyo Tsuu Remix (5-16) + Game Tora no Chou Ooana (1996-5-19, Part 2) (Game, SoundLink Magazine)",
       "Super Puyo Puyo Tsuu Remix (5-16) + Game Tora no Chou Ooana"},
      {0x4950808Fu, "Tabi Magazine - Tokoton Travel - Dai-5-gou - Roma-hen (1998-8-8) (Magazine)",
       "Tabi Magazine - Tokoton Travel - Dai-5-gou - Roma-hen (1998-8-8)"},
      {0x8A12764Au, "Tabi Magazine - Tokoton Travel - Dai-6-gou - Indo-hen (1998-9-10) (Magazine)",
       "Tabi Magazine - Tokoton Travel - Dai-6-gou - Indo-hen (1998-9-10)"},
      {0x847355BAu, "Tamori no Picross (1995-5-3) + Game Tora no Ooana (1995-5-3) (Game, SoundLink Magazine)",
       "Tamori no Picross (1995-5-3) + Game Tora no Ooana (1995-5-3)"},
      {0xC7E1382Du, "Tamori no Picross (1995-6-13) + AK LIVE Hit Gang (1995-5-30) (Game, Magazine)",
       "Tamori no Picross (1995-6-13) + AK LIVE Hit Gang (1995-5-30)"},
      {0x26A6D609u, "Tamori no Picross (1995-7-14) + SatellaQ (1995-7-21) + Machi Magazine (1995-7-21)",
       "Tamori no Picross (1995-7-14) + SatellaQ (1995-7-21) + Machi Magazine"},
      {0xE58EE3ADu, "Tamori no Picross (1995-8-13) + Bakushow Mondai no Houkago no Ousama - Kayoubi (1995-10-17) (Game, SoundLink Magazine)",
       "Tamori no Picross (1995-8-13) + Bakushow Mondai no Houkago no Ousama"},
      {0x60E87EAEu, "Uchida Yuki Yuugure Street Kids (1995-8-12, 1995-8-5) (SoundLink Magazine)",
       "Uchida Yuki Yuugure Street Kids (1995-8-12, 1995-8-5)"},
      {0x839DC25Au, "Undake 30 - Same Game Daisakusen - Mario Version (11-16) + Waiwai Check 11-22 Saihousou (11-24)",
       "Undake 30 - Same Game Daisakusen"},
      {0x3C996C12u, "Undake 30 - Uragame Daisakusen (7-24) + Kouryaku Casino Bar Kinyoubi - Slots (10-13)",
       "Undake 30 - Uragame Daisakusen (7-24) + Kouryaku Casino Bar Kinyoubi"},
      {0xEBD10202u, "Waiwai Check 11-15 Saihousou + Kouryaku Casino Bar Nichiyoubi - Roulette (10-22)",
       "Waiwai Check 11-15 Saihousou + Kouryaku Casino Bar Nichiyoubi"},
      {0x77D1E07Du, "Waiwai Check 3-21 Saihousou (3-21) + Game Tora no Chou Ooana (1996-3-31, Part 2) (Game, SoundLink Magazine)",
       "Waiwai Check 3-21 Saihousou (3-21) + Game Tora no Chou Ooana"},
      {0x0F96F129u, "Wario no Mori - Event Version 1 (Rerun) (1996-3-31) + BS KureKure Mou Race - 4 Tsuki-Gou (4-9) (Game, Data)",
       "Wario no Mori - Event Version 1 (Rerun) (1996-3-31) (Game, Data)"},
      {0xF0F15875u, "Yuuki Nae no GE-MU no Tsubo (1996-12-22) + Konae-chan no Dokidoki Penguin Kazoku (12-22) (SoundLink Magazine, Game)",
       "Yuuki Nae no GE-MU no Tsubo (1996-12-22) (SoundLink Magazine, Game)"},
      {0x792A304Du, "Yuuki Nae no GE-MU no Tsubo (1996-6-2) + Game Tora no Chou Ooana (1996-6-2, Part 1) (SoundLink Magazine)",
       "Yuuki Nae no GE-MU no Tsubo (1996-6-2) + Game Tora no Chou Ooana"},
      {0xE7E921F0u, "Yuuki Nae no GE-MU no Tsubo (1997-3-16) (SoundLink Magazine) (Standalone Fix)",
       "Yuuki Nae no GE-MU no Tsubo (1997-3-16) (Standalone Fix)"},
      {0x5BA302F7u, "Yuuki Nae no GE-MU no Tsubo (1997-3-16) + Yuuki Nae no GE-MU no Tsubo (1997-3-23) (SoundLink Magazine)",
       "Yuuki Nae no GE-MU no Tsubo (1997-3-16) + Yuuki Nae no GE-MU no Tsubo"},
      {0x33044905u, "Yuuki Nae no GE-MU no Tsubo (1997-3-23) (SoundLink Magazine) (Standalone Fix)",
       "Yuuki Nae no GE-MU no Tsubo (1997-3-23) (Standalone Fix)"},
      {0xD09272F8u, "Zapping Gekijou Zenpen + Zapping Gekijou Kouhen + Sofcon Remake (Game, Data)",
       "Zapping Gekijou Zenpen + Zapping Gekijou Kouhen + Sofcon Remake"},
  };
  // For every case, the record must exist, its stored name must match exactly, the expected name
  // must itself pass flaw_of, and the dump-list title must exceed 71 characters, so every entry is
  // one that really had to shrink.
  for (const auto& c : cases) {
    const std::uint32_t slot = db_find_crc(c.crc);
    // ASSERT ends the test at a missing CRC, because going on would only compare against the
    // placeholder in slot 0.
    ASSERT_NE(slot, 0u) << std::hex << c.crc;
    EXPECT_STREQ(rom_db[slot].full_name, c.full) << std::hex << c.crc;
    // The expected text is checked on its own, so a case cannot demand a malformed name even if
    // the table held one.
    EXPECT_EQ(flaw_of(c.full), "") << c.full;
    // For example, "Donkey Kong Country - Competition Cartridge (Competition Cart, Nintendo Power
    // mail-order)" has 89 characters. Dropping its one tag leaves the 43-character stored name.
    EXPECT_GT(std::strlen(c.whole), 71u) << c.whole;
  }
}

}  // namespace
