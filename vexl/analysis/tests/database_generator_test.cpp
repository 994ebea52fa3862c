#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"

namespace {

std::string source_root() {
  const char* env = std::getenv("VEXL_SOURCE_DIR");
  return env != nullptr ? env : ".";
}

std::string generator_command(const std::string& sources, const std::string& output) {
  return "python3 " + vexl_test::shell_quote(source_root() + "/tools/make_rom_database.py") + " " +
         vexl_test::shell_quote(sources) + " " + vexl_test::shell_quote(output) + " 2>/dev/null";
}

TEST(DatabaseGenerator, ReproducesTheCommittedTablesByteForByte) {
  std::string sources = vexl_test::shared_path("data/rom-db");
  VEXL_NEED_SHARED(sources);
  vexl_test::temp_dir out;
  ASSERT_EQ(vexl_test::run_shell(generator_command(sources, out.path())), 0);
  for (const char* name : {"database_tables.cpp", "database_counts.h"}) {
    auto made = vexl_test::read_file(out.file(name));
    auto committed = vexl_test::read_file(source_root() + "/vexl/analysis/" + name);
    EXPECT_GT(made.size(), 100u) << name;
    EXPECT_TRUE(made == committed) << name << " differs from the generator's output";
  }
}

TEST(DatabaseGenerator, MissingSourcesFailWithoutOutput) {
  vexl_test::temp_dir out;
  EXPECT_NE(vexl_test::run_shell(generator_command(out.file("no-such-folder"), out.path())), 0);
  EXPECT_FALSE(vexl_test::file_exists(out.file("database_tables.cpp")));
  EXPECT_FALSE(vexl_test::file_exists(out.file("database_counts.h")));
}

}  // namespace

namespace {

std::string text_of(const std::string& path) {
  auto bytes = vexl_test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

void write_text(const std::string& path, const std::string& text) {
  ASSERT_EQ(vexl_test::run_shell("mkdir -p " + vexl_test::shell_quote(path.substr(0, path.rfind('/')))), 0);
  vexl_test::write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string dump_list(const std::vector<std::string>& roms) {
  std::string text = "clrmamepro (\n\tname \"test\"\n)\n\n";
  for (const std::string& rom : roms) text += "game (\n\tname \"x\"\n\trom ( " + rom + " )\n)\n";
  return text;
}

std::string rom(const std::string& name, const std::string& crc, const std::string& md5 = "") {
  std::string digest = md5.empty() ? std::string(24, '0') + crc : md5;
  return "name \"" + name + "\" size 524288 crc " + crc + " md5 " + digest + " sha1 " + std::string(40, '0');
}

// The TOSEC list: game names already in the "Title (Region) (tags)" form.
std::string tosec_list(const std::vector<std::pair<std::string, std::string>>& games) {
  std::string text = "clrmamepro (\n\tname \"test\"\n)\n\n";
  for (const auto& game : games)
    text += "game (\n\tname \"" + game.first + "\"\n\treleaseyear \"1995\"\n\tregion \"x\"\n\trom ( " +
            rom(game.first + ".bin", game.second) + " )\n)\n";
  return text;
}

std::string genre_list(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string text = "clrmamepro (\n\tname \"test\"\n)\n\n";
  for (auto& row : rows)
    text += "game (\n\tcomment \"x\"\n\tgenre \"" + row.second + "\"\n\trom ( crc " + row.first + " )\n)\n\n";
  return text;
}

// A small source folder whose rows show each rule of the generator.
void write_sources(const std::string& root) {
  const std::string nointro = root + "/libretro-database/metadat/no-intro/Nintendo - ";
  const std::string genre = root + "/libretro-database/metadat/genre/Nintendo - ";
  write_text(nointro + "Super Nintendo Entertainment System.dat",
             dump_list({rom("NBA Jam (USA) (Rev 1).sfc", "8F42CAE7", "6EE56E3FDFA9543EF7755A08897767EC"),
                        rom("NBA Jam (Europe) (Rev 1).sfc", "00000100"),
                        rom("Mouse Game (World) (En,Fr).sfc", "00000200"),
                        rom("Twin (Japan, USA) (En).sfc", "00000300"),
                        rom("Twin (Japan, USA) (Ja).sfc", "00000301"),
                        rom("Far (Hong Kong) (Proto).sfc", "00000400"),
                        rom("Home (USA, Europe) (v2.1) (Aftermarket) (Unl).sfc", "00000500"),
                        rom("Home (USA, Europe) (v1.0) (Aftermarket) (Unl).sfc", "00000501"),
                        rom("Same Game (Japan).sfc", "133E1C5B"),
                        rom("Bar (Japan).sfc", "00000600"),
                        rom("Bazooka Blitzkrieg (USA).sfc", "6810AA95"),
                        rom("Star Fox 2 (Japan) (Beta) (Debug).sfc", "00000800")}));
  // The dumps -fix repairs images to that no No-Intro list holds, among
  // others that are not taken.
  write_text(root + "/libretro-database/metadat/tosec/Nintendo - Super Nintendo Entertainment System.dat",
             tosec_list({{"Bazooka Blitzkrieg (USA)", "49C187F3"},
                         {"Bazooka Blitzkrieg (USA)[b2]", "C155D9DF"},
                         {"Star Fox 2 (Japan) (Beta)", "79F3433D"},
                         {"Other (USA)", "00000900"}}));
  write_text(nointro + "Sufami Turbo.dat", dump_list({rom("Slot (Japan).st", "00000700")}));
  write_text(nointro + "Satellaview.dat", dump_list({rom("Bar (Japan).bs", "00000601")}));
  write_text(genre + "Super Nintendo Entertainment System.dat",
             genre_list({{"8F42CAE7", "Sports"}, {"00000100", "Sports"}, {"00000200", "Lightgun Shooter"},
                         {"00000300", "Puzzle"}, {"00000301", "Board"}}));
  write_text(genre + "Sufami Turbo.dat", genre_list({{"00000700", "Role-playing (RPG)"}}));
  write_text(genre + "Satellaview.dat", genre_list({}));
  write_text(root + "/no-intro-parent-clone/pc.dat",
             "<?xml version=\"1.0\"?>\n<datafile>\n"
             "<game name=\"NBA Jam (Europe) (Rev 1)\"><rom name=\"a.sfc\" crc=\"00000100\" "
             "md5=\"00000000000000000000000000000100\" status=\"verified\"/></game>\n"
             "<game name=\"NBA Jam (USA) (Rev 1)\" cloneof=\"NBA Jam (Europe) (Rev 1)\"><rom name=\"b.sfc\" "
             "crc=\"ffffffff\" md5=\"6ee56e3fdfa9543ef7755a08897767ec\"/></game>\n"
             "<game name=\"Far Away (Hong Kong) (Proto)\"><rom name=\"c.sfc\" crc=\"00000400\"/></game>\n"
             "</datafile>\n");
  write_text(root + "/peripherals/controllers.tsv",
             "title\tcontroller\tport\tspec_code\tcrc32\tmd5\tnointro_name\tevidence\tsource\n"
             "NBA Jam\tMultitap (players=4)\t2\t6\t8F42CAE7\t\tx\tdump (MD5)\ts\n"
             "Mouse Game\tMouse\t?\t1\t00000200\t\tx\ttitle\ts\n"
             "Mouse Game\tSuper Scope\t2\t3\t00000200\t\tx\ttitle\ts\n"
             "Mouse Game\tMouse (alternative to Super Scope)\t?\t7?\t00000200\t\tx\ttitle\ts\n"
             "Bar\tBarcode Battler\t?\t10\t00000600\t\tx\ttitle\ts\n"
             "Nothing\tMouse\t?\t1\t\t\t\tno dump\ts\n");
  write_text(root + "/licensees/licensees.tsv",
             "code\tindex\tname\tsource\talt_name\talt_source\n"
             "00\t0\t<unlicensed>\tb\t\t\n01\t1\tNintendo\ta\t\t\n07\t7\tEnix\tb\t\t\nIH\t665\tYojigen\ta\t\t\n");
  write_text(root + "/derived/trash-candidates-tosec.tsv",
             "bad_crc\tbad_size\tbad_name\tgood_crc\tgood_name\tgood_in_nointro\tbad_in_nointro\n"
             "0000FFFF\t1\tx [b]\t00000100\tx\t\t\n"
             "0000FFFE\t1\tx [b]\t12345678\tx\t\t\n"
             "00000200\t1\tx [b]\t00000100\tx\t\t\n"
             "0000FFFD\t1\tx [b]\t\t\t\t\n"
             "0000FFF0\t1\tx [b2]\t00000500\tx\t\t\n");
}

TEST(DatabaseGenerator, RulesOnASmallSourceFolder) {
  vexl_test::temp_dir dir;
  write_sources(dir.file("src"));
  ASSERT_EQ(vexl_test::run_shell(generator_command(dir.file("src"), dir.file("out"))), 0);
  std::string tables = text_of(dir.file("out/database_tables.cpp"));
  std::string counts = text_of(dir.file("out/database_counts.h"));
  const char* rows[] = {
      // parent from the parent/clone list (joined by MD5 here), Rev 1, multitap, short name
      "{0x8F42CAE7u, \"NBA Jam\", \"NBA Jam\", 1, 1, 0, 6, \"nbajamub\", 0, 0x6EE56E3FDFA9543Eull, "
      "0xF7755A08897767ECull, 0},",
      "{0x00000100u, \"NBA Jam\", \"NBA Jam\", 2, 1, 0, 0, \"nbajameb\", 0, 0x0000000000000000ull, "
      "0x0000000000000100ull, 1},",
      // World is 18; language dropped; Mouse defaults to port 1, Super Scope + alternative gives 7
      "{0x00000200u, \"Mouse Game\", \"Mouse Game\", 18, 0, 1, 7, \"mousegaw\",",
      // two dumps told apart only by their language keep it
      "{0x00000300u, \"Twin\", \"Twin (En)\", 14, 0, 0, 0, \"twinx\",",
      "{0x00000301u, \"Twin\", \"Twin (Ja)\", 14, 0, 0, 0, \"twin2x\",",
      // a region without a code; the parent's own title from the parent/clone list
      "{0x00000400u, \"Far Away\", \"Far (Proto)\", 255, 0, 0, 0, \"far\",",
      // first region of a list; v2.1 is 0x11 (letter 'a' + 17), v1.0 stays in the name
      "{0x00000500u, \"Home\", \"Home (Aftermarket) (Unl)\", 1, 17, 0, 0, \"homeur\",",
      "{0x00000501u, \"Home\", \"Home (v1.0) (Aftermarket) (Unl)\", 1, 0, 0, 0, \"homeu\",",
      "{0x133E1C5Bu, \"Same Game\", \"Same Game\", 0, 0, 0, 0, \"SAMEGAME.SFC\",",
      // Barcode Battler in port 2
      "{0x00000600u, \"Bar\", \"Bar\", 0, 0, 0, 10, \"barj\",",
      // a Satellaview dump that would look like a cartridge takes the list's name
      "{0x00000601u, \"Bar\", \"Bar (Satellaview)\", 0, 0, 0, 0, \"bar2j\",",
      "{0x00000700u, \"Slot\", \"Slot\", 0, 0, 0, 0, \"slotj\",",
      // fix results from the TOSEC list: the list's name where a No-Intro dump
      // has the same rename target; 8.3 names after every No-Intro dump's
      "{0x6810AA95u, \"Bazooka Blitzkrieg\", \"Bazooka Blitzkrieg\", 1, 0, 0, 0, \"bazookau\",",
      "{0x49C187F3u, \"Bazooka Blitzkrieg\", \"Bazooka Blitzkrieg (TOSEC)\", 1, 0, 0, 0, \"bazook2u\", 0, "
      "0x0000000000000000ull, 0x0000000049C187F3ull, 0},",
      "{0x00000800u, \"Star Fox 2\", \"Star Fox 2 (Beta) (Debug)\", 0, 0, 0, 0, \"starfoxj\",",
      "{0x79F3433Du, \"Star Fox 2\", \"Star Fox 2 (Beta)\", 0, 0, 0, 0, \"starfo2j\",",
      // genres: majority, ties to the smaller pair, none -> Unknown
      "{\"NBA Jam\", 86, 60},", "{\"Mouse Game\", 79, 91},", "{\"Twin\", 13, 60},",
      "{\"Slot\", 72, 60},", "{\"Bar\", 97, 60},", "{\"Far Away\", 97, 60},",
      // trash: only rows whose good dump is a record and whose bad CRC is not
      "{0x0000FFF0u, 0, 0x00000500u},\n    {0x0000FFFFu, 0, 0x00000100u},\n};",
      "\"Unlicensed\",  // 00", "\"Nintendo\",  // 01", "\"\",  // 07", "\"Yojigen\",  // IH",
  };
  for (const char* row : rows) EXPECT_NE(tables.find(row), std::string::npos) << row;
  EXPECT_EQ(tables.find("0x00000900u"), std::string::npos) << "a TOSEC dump that is no fix result";
  EXPECT_EQ(tables.find("0xC155D9DFu, \""), std::string::npos);
  EXPECT_NE(counts.find("rom_db_count = 17;"), std::string::npos) << counts;
  EXPECT_NE(counts.find("trash_db_count = 3;"), std::string::npos);
  EXPECT_NE(counts.find("genre_db_count = 11;"), std::string::npos);
  EXPECT_NE(counts.find("licensee_name_count = 3;"), std::string::npos);
  EXPECT_NE(counts.find("verified_count = 1;"), std::string::npos);

  // Same sources, same bytes.
  ASSERT_EQ(vexl_test::run_shell(generator_command(dir.file("src"), dir.file("again"))), 0);
  EXPECT_EQ(text_of(dir.file("again/database_tables.cpp")), tables);
}

// Long names lose what tells no dumps apart, then whole phrases of the
// title; a Satellaview release named like a cartridge of another parent
// takes the list's name. Each shape is one the real dump lists have.
TEST(DatabaseGenerator, NamesStayWellFormedAndRenameToFilesOfTheirOwn) {
  vexl_test::temp_dir dir;
  write_sources(dir.file("src"));
  const std::string nointro = dir.file("src/libretro-database/metadat/no-intro/Nintendo - ");
  write_text(nointro + "Super Nintendo Entertainment System.dat",
             dump_list({rom("Carrot Man and The Great Garden Getaway (World) (Proto) (SNESDEV 2025) (NTSC) "
                            "(Aftermarket) (Unl).sfc", "00001001"),
                        rom("Carrot Man and The Great Garden Getaway (World) (Proto) (SNESDEV 2025) (PAL) "
                            "(Aftermarket) (Unl).sfc", "00001002"),
                        rom("Ganbare Goemon 3 - Shishi Juurokubee no Karakuri Manjigatame (Japan).sfc", "00001003"),
                        rom("Ganbare Goemon 3 - Shishi Juurokubee no Karakuri Manjigatame (Japan) (Virtual Console).sfc",
                            "00001004"),
                        rom("Teenage Mutant Ninja Turtles - Mutant Warriors (Japan).sfc", "00001005"),
                        rom("Teenage Mutant Ninja Turtles - Mutant Warriors (Japan) (The Cowabunga Collection).sfc",
                            "00001006"),
                        rom("Teenage Mutant Ninja Turtles - Turtles in Time (Japan).sfc", "00001007"),
                        rom("Teenage Mutant Ninja Turtles - Turtles in Time (Japan) (The Cowabunga Collection).sfc",
                            "00001008"),
                        rom("Hoshi no Kirby Super Deluxe (Japan).sfc", "00001009"),
                        rom("Hoshi no Kirby Super Deluxe (Japan) (Hoshi no Kirby - 20 Shuunen Special Collection).sfc",
                            "0000100A"),
                        rom("Estpolis Denki (Japan).sfc", "0000100B")}));
  write_text(nointro + "Satellaview.dat",
             dump_list({rom("Game Tora no Chou Ooana (1996-9-8, Part 2) + SateSupo DX - Dai-2-gou (9-8) (Japan) "
                            "(SoundLink Magazine, Magazine).bs", "00002001"),
                        rom("Estpolis Denki (Japan).bs", "00002002")}));
  write_text(dir.file("src/no-intro-parent-clone/pc.dat"),
             "<?xml version=\"1.0\"?>\n<datafile>\n"
             "<game name=\"Lufia (USA)\"><rom name=\"a.sfc\" crc=\"00003000\"/></game>\n"
             "<game name=\"Estpolis Denki (Japan)\" cloneof=\"Lufia (USA)\"><rom name=\"b.sfc\" "
             "crc=\"0000100B\"/></game>\n</datafile>\n");
  ASSERT_EQ(vexl_test::run_shell(generator_command(dir.file("src"), dir.file("out"))), 0);
  const std::string tables = text_of(dir.file("out/database_tables.cpp"));
  const char* rows[] = {
      // tags that both dumps have go from the right; the one that differs stays
      "{0x00001001u, \"Carrot Man and The Great Garden Getaway\", "
      "\"Carrot Man and The Great Garden Getaway (Proto) (SNESDEV 2025) (NTSC)\", 18,",
      "\"Carrot Man and The Great Garden Getaway (Proto) (SNESDEV 2025) (PAL)\", 18,",
      // the title loses its later phrases, never the tag that tells the dumps apart
      "{0x00001004u, \"Ganbare Goemon 3 - Shishi Juurokubee no Karakuri Manjigatame\", "
      "\"Ganbare Goemon 3 (Virtual Console)\", 0,",
      // a cut that another record's name already has loses the title's first phrase instead
      "{0x00001006u, \"Teenage Mutant Ninja Turtles - Mutant Warriors\", "
      "\"Teenage Mutant Ninja Turtles (The Cowabunga Collection)\", 0,",
      "{0x00001008u, \"Teenage Mutant Ninja Turtles - Turtles in Time\", "
      "\"Turtles in Time (The Cowabunga Collection)\", 0,",
      // a one-phrase title: the needed tag loses its own first phrase
      "{0x0000100Au, \"Hoshi no Kirby Super Deluxe\", \"Hoshi no Kirby Super Deluxe (20 Shuunen Special Collection)\", 0,",
      // a broadcast pair: whole phrases and groups, parentheses balanced
      "{0x00002001u, \"Game Tora no Chou Ooana (1996-9-8, Part 2) + SateSupo DX - Dai-2-gou (9-8)\", "
      "\"Game Tora no Chou Ooana (1996-9-8, Part 2) + SateSupo DX - Dai-2-gou\", 0,",
      // parents differ, the rename target would not: the Satellaview dump names its list
      "{0x0000100Bu, \"Lufia\", \"Estpolis Denki\", 0,",
      "{0x00002002u, \"Estpolis Denki\", \"Estpolis Denki (Satellaview)\", 0,",
  };
  for (const char* row : rows) EXPECT_NE(tables.find(row), std::string::npos) << row;
}

TEST(DatabaseGenerator, StopsOnAnUnmappedGenreATwiceListedKeyOrANameItCannotShorten) {
  vexl_test::temp_dir dir;
  write_sources(dir.file("src"));
  write_text(dir.file("src/libretro-database/metadat/genre/Nintendo - Satellaview.dat"),
             genre_list({{"00000601", "Opera"}}));
  EXPECT_NE(vexl_test::run_shell(generator_command(dir.file("src"), dir.file("out"))), 0);
  EXPECT_FALSE(vexl_test::file_exists(dir.file("out/database_tables.cpp")));

  vexl_test::temp_dir twice;
  write_sources(twice.file("src"));
  write_text(twice.file("src/libretro-database/metadat/no-intro/Nintendo - Sufami Turbo.dat"),
             dump_list({rom("Slot (Japan).st", "00000600")}));
  EXPECT_NE(vexl_test::run_shell(generator_command(twice.file("src"), twice.file("out"))), 0);
  EXPECT_FALSE(vexl_test::file_exists(twice.file("out/database_tables.cpp")));

  // A fix result in no list at all.
  vexl_test::temp_dir no_fix_result;
  write_sources(no_fix_result.file("src"));
  write_text(no_fix_result.file("src/libretro-database/metadat/tosec/Nintendo - Super Nintendo Entertainment System.dat"),
             tosec_list({{"Bazooka Blitzkrieg (USA)", "49C187F3"}}));
  EXPECT_NE(vexl_test::run_shell(generator_command(no_fix_result.file("src"), no_fix_result.file("out"))), 0);
  EXPECT_FALSE(vexl_test::file_exists(no_fix_result.file("out/database_tables.cpp")));

  // A one-phrase title too long to keep with the tag that tells its dump
  // apart: the script stops rather than cut a word.
  vexl_test::temp_dir uncut;
  write_sources(uncut.file("src"));
  const std::string title(66, 'W');
  write_text(uncut.file("src/libretro-database/metadat/no-intro/Nintendo - Sufami Turbo.dat"),
             dump_list({rom(title + " (Japan).st", "00000800"), rom(title + " (Japan) (Beta).st", "00000801")}));
  EXPECT_NE(vexl_test::run_shell(generator_command(uncut.file("src"), uncut.file("out"))), 0);
  EXPECT_FALSE(vexl_test::file_exists(uncut.file("out/database_tables.cpp")));
}

}  // namespace
