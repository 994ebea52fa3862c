// Renaming to database names, the save-rename script run by sh against the
// real stemswap, and sorting into directory trees, all through the real vexl
// program on synthetic images that the database knows by their CRC-32.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/driver/tests/program_files.h"
#include "vexl/driver/tests/program_run.h"

using program_test::as_nobody;
using program_test::err_with;
using program_test::files_under;
using program_test::image_in;
using program_test::is_root;
using program_test::known_file;
using program_test::pinball;
using program_test::pinball_name;
using program_test::run_vexl_in;
using program_test::sh;
using program_test::text_bytes;
using program_test::text_of;
using program_test::tree_of;
using program_test::unknown_file;
using program_test::zip_members;
using vexl_test::bytes;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// Records of the database and the names they give, besides pinball.
constexpr std::uint32_t donkey = 0x006364DBu;  // verified, USA
const std::string donkey_name = "Donkey Kong Country 2 - Diddy's Kong Quest (U)";
constexpr std::uint32_t stimpy = 0x672EBF39u;  // not verified, USA, a '$' in its name
const std::string stimpy_name = "Ren & Stimpy Show, The - Buckeroo$! (U)";
constexpr std::uint32_t sufami = 0x9B4CA911u;  // its 8.3 name "STBIOS.BIN" carries its own extension
// A Satellaview dump and a cartridge of the same title, country and
// revision; the Satellaview one carries the list's name.
constexpr std::uint32_t estpolis_bs = 0x12BE0709u;
const std::string estpolis_bs_name = "Estpolis Denki (Satellaview) (J)";
constexpr std::uint32_t estpolis = 0x896B37FBu;
const std::string estpolis_name = "Estpolis Denki (J)";

// --- Renaming in place -----------------------------------------------------

TEST(Rename, ARecognisedFileTakesItsDatabaseName) {
  struct {
    const char* options;
    std::uint32_t crc;
    std::string new_name;
  } cases[] = {
      {"-rename", pinball, pinball_name + ".SMC"},
      {"-rename -lowext", pinball, pinball_name + ".smc"},
      {"-rename -nospaces", pinball, "Super_Pinball_-_Behind_the_Mask_(U)_(R1.1).SMC"},
      {"-ren83", pinball, "SUPERPUB.SMC"},
      {"-ren83 -lowext", pinball, "superpub.smc"},
      {"-rename -lowext", sufami, "STBIOS.BIN"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    sh("mkdir " + shell_quote(dir.file("my dir")));
    const bytes file = known_file(c.crc);
    write_file(dir.file("my dir/mario.smc"), file);
    const auto r = run_vexl_in(dir.path(), std::string(c.options) + " 'my dir/mario.smc'");
    EXPECT_EQ(r.status, 0) << c.options;
    EXPECT_EQ(r.err, err_with("Renamed mario.smc to " + c.new_name + "\n")) << c.options;
    // The directory part keeps its spaces; the content is untouched.
    EXPECT_EQ(files_under(dir.path()), std::set<std::string>{"my dir/" + c.new_name}) << c.options;
    EXPECT_EQ(read_file(dir.file("my dir/" + c.new_name)), file) << c.options;
  }
}

// -fix repairs a known bad dump and writes it back; the repaired image is
// the good dump and takes its name.
TEST(Rename, ARepairedImageTakesItsGoodDumpsName) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = 3;
  // Star Fox 2 with an inaccurate header, forged where the fix writes.
  const road_test::repair_pair images =
      road_test::repairable_image(vexl_test::build_image(rom), 0x1FB1CF76u, 0x79F3433Du, 0x7FDC);
  const auto headed = [](const bytes& image) {
    return vexl_test::with_copier_header(image, vexl_test::copier_kind::unknown);
  };
  temp_dir dir;
  write_file(dir.file("sf2.smc"), headed(images.bad));
  const auto r = run_vexl_in(dir.path(), "-fix -rename sf2.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("Updating fixed ROM sf2.smc\nRenamed sf2.smc to Star Fox 2 (Beta) (J).SMC\n"));
  EXPECT_EQ(files_under(dir.path()), std::set<std::string>{"Star Fox 2 (Beta) (J).SMC"});
  EXPECT_EQ(read_file(dir.file("Star Fox 2 (Beta) (J).SMC")), headed(images.repaired));
}

TEST(Rename, ANameAlreadyRightOrTakenStaysAsItIs) {
  temp_dir dir;
  const bytes file = known_file(pinball);
  write_file(dir.file(pinball_name + ".SMC"), file);
  auto r = run_vexl_in(dir.path(), "-rename *.SMC");
  EXPECT_EQ(r.err, err_with(""));
  EXPECT_EQ(read_file(dir.file(pinball_name + ".SMC")), file);

  // Another file already has the name: neither file changes, and the
  // script gets no line for a rename that did not happen.
  temp_dir other;
  write_file(other.file("mario.smc"), file);
  write_file(other.file(pinball_name + ".SMC"), text_bytes("someone else's file"));
  r = run_vexl_in(other.path(), "-saveren mario.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("Error renaming mario.smc to " + pinball_name + ".SMC\n"));
  EXPECT_EQ(read_file(other.file("mario.smc")), file);
  EXPECT_EQ(text_of(other.file(pinball_name + ".SMC")), "someone else's file");
  EXPECT_EQ(text_of(other.file("saveren.bat")), "#/bin/sh\n");
}

TEST(Rename, ACartridgeAndItsSatellaviewReleaseTakeNamesOfTheirOwn) {
  temp_dir dir;
  write_file(dir.file("a.smc"), known_file(estpolis_bs));
  write_file(dir.file("b.smc"), known_file(estpolis));
  const auto r = run_vexl_in(dir.path(), "-rename a.smc b.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("Renamed a.smc to " + estpolis_bs_name + ".SMC\nRenamed b.smc to " + estpolis_name +
                            ".SMC\n"));
  EXPECT_EQ(files_under(dir.path()), (std::set<std::string>{estpolis_bs_name + ".SMC", estpolis_name + ".SMC"}));
}

TEST(Rename, AZipMemberAndItsArchiveTakeTheName) {
  temp_dir dir;
  const bytes file = known_file(pinball);
  write_file(dir.file("foo.smc"), file);
  write_file(dir.file("readme.nfo"), bytes(300, 7));
  sh("cd " + shell_quote(dir.path()) + " && zip -q game.zip foo.smc readme.nfo && rm foo.smc");
  auto r = run_vexl_in(dir.path(), "-saveren game.zip");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("Renamed game.zip to " + pinball_name + ".ZIP\n"));
  const std::string zip = pinball_name + ".ZIP";
  ASSERT_TRUE(file_exists(dir.file(zip)));
  EXPECT_FALSE(file_exists(dir.file("game.zip")));
  // The member takes the image's own extension; the other member stays.
  EXPECT_EQ(zip_members(dir.path(), zip), pinball_name + ".SMC\nreadme.nfo\n");
  sh("cd " + shell_quote(dir.path()) + " && unzip -p " + shell_quote(zip) + " " + shell_quote(pinball_name + ".SMC") +
     " > member && unzip -p " + shell_quote(zip) + " readme.nfo | cmp - readme.nfo");
  EXPECT_EQ(read_file(dir.file("member")), file);
  EXPECT_EQ(text_of(dir.file("saveren.bat")), "#/bin/sh\nstemswap \"foo.\" \"" + pinball_name + ".\"\nstemswap \"game.\" \"" +
                                                  pinball_name + ".\"\n");

  // The record whose 8.3 name has its own extension: the archive gets "ZIP"
  // in its place, the member keeps it.
  temp_dir bios;
  write_file(bios.file("bios.smc"), known_file(sufami));
  sh("cd " + shell_quote(bios.path()) + " && zip -q b.zip bios.smc && rm bios.smc");
  r = run_vexl_in(bios.path(), "-ren83 b.zip");
  EXPECT_EQ(r.err, err_with("Renamed b.zip to STBIOS.ZIP\n"));
  EXPECT_EQ(zip_members(bios.path(), "STBIOS.ZIP"), "STBIOS.BIN\n");
}

TEST(Rename, AnImageThatGoesIntoAZipTakesTheNameInsideAndOutside) {
  temp_dir dir;
  const bytes file = known_file(pinball);
  write_file(dir.file("game.smc"), file);
  const auto r = run_vexl_in(dir.path(), "-rename -savetype zip game.smc");
  EXPECT_EQ(r.status, 0);
  // Written once, under its final name.
  EXPECT_EQ(r.err, err_with("Renamed game.smc to " + pinball_name + ".ZIP\n"));
  EXPECT_EQ(files_under(dir.path()), std::set<std::string>{pinball_name + ".ZIP"});
  EXPECT_EQ(zip_members(dir.path(), pinball_name + ".ZIP"), pinball_name + ".SMC\n");

  // An unrelated file under the old stem with the new extension is no
  // obstacle: the image never passes through that name.
  temp_dir sibling;
  write_file(sibling.file("game.smc"), file);
  write_file(sibling.file("game.ZIP"), text_bytes("another archive"));
  auto t = run_vexl_in(sibling.path(), "-rename -savetype zip game.smc");
  EXPECT_EQ(t.err, err_with("Renamed game.smc to " + pinball_name + ".ZIP\n"));
  EXPECT_EQ(zip_members(sibling.path(), pinball_name + ".ZIP"), pinball_name + ".SMC\n");
  EXPECT_EQ(text_of(sibling.file("game.ZIP")), "another archive");

  // The final name is taken: the image stays as it is and takes the name
  // of what it still is.
  temp_dir taken;
  write_file(taken.file("game.smc"), file);
  write_file(taken.file(pinball_name + ".ZIP"), text_bytes("another archive"));
  t = run_vexl_in(taken.path(), "-rename -savetype zip game.smc");
  EXPECT_EQ(t.err, err_with("Error renaming game.smc to " + pinball_name + ".ZIP\nRenamed game.smc to " +
                            pinball_name + ".SMC\n"));
  EXPECT_EQ(read_file(taken.file(pinball_name + ".SMC")), file);
  EXPECT_EQ(text_of(taken.file(pinball_name + ".ZIP")), "another archive");
  EXPECT_EQ(files_under(taken.path()), (std::set<std::string>{pinball_name + ".SMC", pinball_name + ".ZIP"}));
}

// --- The save-rename script ----------------------------------------------

// sh runs the written script with the real stemswap: every save file
// follows its ROM, whatever bytes the old name holds.
TEST(SaveRename, TheScriptMovesEverySaveFileAlongWithItsRom) {
  struct {
    std::string stem;
    std::uint32_t crc;
  } roms[] = {
      {"mario", pinball},
      {"we\"ird name", donkey},
      {"pay$HOME", stimpy},
      {"back`id`tick", 0x00C029C0u},
      {"back\\slash", 0x00A79820u},
      {"-dash", 0x005C77F5u},
      {"\xc3\xbcml\xc3\xa4ut", 0x002C3021u},
      {"raw\xff\xfe", 0x003764E5u},
      {"new\nline", 0x00591E79u},
      {"it's $(touch pwned)", 0xA9764A20u},
  };
  temp_dir dir;
  for (const auto& rom : roms) {
    write_file(dir.file(rom.stem + ".smc"), known_file(rom.crc));
    write_file(dir.file(rom.stem + ".srm"), text_bytes("save of " + rom.stem));
    write_file(dir.file(rom.stem + "x.txt"), text_bytes("not in the family"));
  }
  const auto r = run_vexl_in(dir.path(), "-saveren -r .");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string script = text_of(dir.file("saveren.bat"));
  EXPECT_NE(script.find("stemswap \"pay\\$HOME.\" \"Ren & Stimpy Show, The - Buckeroo\\$! (U).\"\n"), std::string::npos)
      << script;
  EXPECT_NE(script.find("stemswap \"./-dash.\" "), std::string::npos) << script;

  const std::string stemswap_dir = std::filesystem::path(STEMSWAP_PROGRAM).parent_path().string();
  sh("cd " + shell_quote(dir.path()) + " && PATH=" + shell_quote(stemswap_dir) + ":\"$PATH\" sh saveren.bat > out.txt");
  EXPECT_FALSE(file_exists(dir.file("pwned")));
  std::set<std::string> left = files_under(dir.path());
  for (const auto& rom : roms) {
    // The ROM's new stem is the one its .smc took.
    std::string new_stem;
    for (const std::string& name : left)
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".SMC") == 0 &&
          read_file(dir.file(name)) == known_file(rom.crc))
        new_stem = name.substr(0, name.size() - 4);
    ASSERT_FALSE(new_stem.empty()) << rom.stem;
    EXPECT_EQ(text_of(dir.file(new_stem + ".srm")), "save of " + rom.stem) << rom.stem;
    EXPECT_FALSE(file_exists(dir.file(rom.stem + ".srm"))) << rom.stem;
    EXPECT_EQ(text_of(dir.file(rom.stem + "x.txt")), "not in the family") << rom.stem;
  }
  EXPECT_TRUE(file_exists(dir.file(stimpy_name + ".srm")));
}

// Runs saveren.bat in dir with sh and the built stemswap first on PATH.
void run_script(const std::string& dir) {
  const std::string stemswap_dir = std::filesystem::path(STEMSWAP_PROGRAM).parent_path().string();
  sh("cd " + shell_quote(dir) + " && PATH=" + shell_quote(stemswap_dir) + ":\"$PATH\" sh saveren.bat > out.txt 2>&1");
}

// With -r the ROMs of one stem lie in several folders: each line works in
// the folder of its ROM, so only the saves beside that ROM follow it.
TEST(SaveRename, EachLineRenamesTheSavesBesideItsRom) {
  struct {
    std::string folder;
    std::uint32_t crc;
  } roms[] = {
      {"top", pinball},
      {"top/sub", donkey},
      {"top/we\"ird $HOME `id`", stimpy},
      {"top/-dash", 0x00A79820u},
      {"top/it's; rm -rf x", 0x005C77F5u},
  };
  temp_dir dir;
  for (const auto& rom : roms) {
    sh("mkdir -p -- " + shell_quote(dir.file(rom.folder)));
    write_file(dir.file(rom.folder + "/game.smc"), known_file(rom.crc));
    write_file(dir.file(rom.folder + "/game.srm"), text_bytes("save in " + rom.folder));
  }
  // A save of that stem with no ROM beside it stays as it is.
  write_file(dir.file("game.srm"), text_bytes("save with no ROM"));
  const auto r = run_vexl_in(dir.path(), "-saveren -r top");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string script = text_of(dir.file("saveren.bat"));
  EXPECT_NE(script.find("(cd \"top/sub\" && stemswap \"game.\" \"" + donkey_name + ".\")\n"), std::string::npos)
      << script;
  EXPECT_NE(script.find("(cd \"top/we\\\"ird \\$HOME \\`id\\`\" && stemswap "), std::string::npos) << script;

  run_script(dir.path());
  std::set<std::string> expected = {"game.srm", "saveren.bat", "out.txt"};
  for (const auto& rom : roms) {
    std::string new_stem;
    for (const std::string& name : files_under(dir.file(rom.folder)))
      if (name.find('/') == std::string::npos && name.size() > 4 && name.compare(name.size() - 4, 4, ".SMC") == 0)
        new_stem = name.substr(0, name.size() - 4);
    ASSERT_FALSE(new_stem.empty()) << rom.folder;
    EXPECT_EQ(text_of(dir.file(rom.folder + "/" + new_stem + ".srm")), "save in " + rom.folder) << rom.folder;
    expected.insert(rom.folder + "/" + new_stem + ".SMC");
    expected.insert(rom.folder + "/" + new_stem + ".srm");
  }
  EXPECT_EQ(files_under(dir.path()), expected) << text_of(dir.file("out.txt"));
  EXPECT_EQ(text_of(dir.file("game.srm")), "save with no ROM");
}

// A zip member's line works beside the archive; a sorted ROM's line works
// in the folder it was moved from, where its saves are.
TEST(SaveRename, ZipAndSortLinesWorkWhereTheRomWas) {
  temp_dir dir;
  sh("mkdir " + shell_quote(dir.file("z")) + " " + shell_quote(dir.file("s")));
  write_file(dir.file("s/p.smc"), known_file(donkey));
  write_file(dir.file("s/p.srm"), text_bytes("sorted save"));
  write_file(dir.file("p.srm"), text_bytes("not beside the ROM"));
  const auto s = run_vexl_in(dir.path(), "-saveren -sortdir tree -sort recog s/p.smc");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(text_of(dir.file("saveren.bat")), "#/bin/sh\n(cd \"s\" && stemswap \"p.\" \"" + donkey_name + ".\")\n");
  run_script(dir.path());
  EXPECT_EQ(text_of(dir.file("s/" + donkey_name + ".srm")), "sorted save");
  EXPECT_EQ(text_of(dir.file("p.srm")), "not beside the ROM");

  write_file(dir.file("z/foo.smc"), known_file(pinball));
  sh("cd " + shell_quote(dir.file("z")) + " && zip -q game.zip foo.smc && rm foo.smc");
  write_file(dir.file("z/foo.srm"), text_bytes("member save"));
  write_file(dir.file("z/game.sav"), text_bytes("archive save"));
  write_file(dir.file("foo.srm"), text_bytes("not beside the zip"));
  const auto r = run_vexl_in(dir.path(), "-saveren z/game.zip");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text_of(dir.file("saveren.bat")), "#/bin/sh\n(cd \"z\" && stemswap \"foo.\" \"" + pinball_name +
                                                  ".\")\n(cd \"z\" && stemswap \"game.\" \"" + pinball_name + ".\")\n");
  run_script(dir.path());
  EXPECT_EQ(text_of(dir.file("z/" + pinball_name + ".srm")), "member save");
  EXPECT_EQ(text_of(dir.file("z/" + pinball_name + ".sav")), "archive save");
  EXPECT_EQ(text_of(dir.file("foo.srm")), "not beside the zip");
}

TEST(SaveRename, OnlyAChangeOfStemWritesALine) {
  temp_dir dir;
  write_file(dir.file(pinball_name + ".smc"), known_file(pinball));
  const auto r = run_vexl_in(dir.path(), "-saveren *.smc");
  EXPECT_EQ(r.err, err_with("Renamed " + pinball_name + ".smc to " + pinball_name + ".SMC\n"));
  EXPECT_EQ(text_of(dir.file("saveren.bat")), "#/bin/sh\n");
}

// --- Sorting into directory trees ------------------------------------------

TEST(Sort, EachKeyIsALevelInTheOrderFirstGiven) {
  temp_dir dir;
  write_file(dir.file("p.smc"), known_file(pinball));
  write_file(dir.file("s.smc"), known_file(stimpy));
  write_file(dir.file("game.smc"), unknown_file(1));
  sh("mkdir " + shell_quote(dir.file("a")) + " " + shell_quote(dir.file("b")));
  write_file(dir.file("a/game.smc"), unknown_file(2));
  write_file(dir.file("b/game.smc"), unknown_file(3));
  const auto r = run_vexl_in(dir.path(), "-sortdir tree -sort region:verified:region p.smc s.smc game.smc a/game.smc b/game.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with(""));  // no message for a move
  EXPECT_EQ(files_under(dir.file("tree")),
            (std::set<std::string>{"USA/Verified/" + pinball_name + ".SMC", "USA/Not Verified/" + stimpy_name + ".SMC",
                                   "NotInDB/game.smc", "NotInDB/game.smc_00000", "NotInDB/game.smc_00001"}));
  EXPECT_EQ(read_file(dir.file("tree/NotInDB/game.smc_00000")), unknown_file(2));
  EXPECT_EQ(read_file(dir.file("tree/NotInDB/game.smc_00001")), unknown_file(3));
  EXPECT_EQ(files_under(dir.path()).count("p.smc"), 0u);
}

TEST(Sort, SizeTypeAndRecognisedLevels) {
  temp_dir dir;
  write_file(dir.file("p.smc"), known_file(pinball));
  write_file(dir.file("d.smc"), known_file(donkey));
  write_file(dir.file("u.smc"), unknown_file(4));
  // The size is that of the image as handled: -remhead takes 512 bytes off.
  const auto r = run_vexl_in(dir.path(), "-sortdir " + shell_quote(dir.file("tree")) + " -remhead -sort recog:size:type p.smc");
  EXPECT_EQ(r.status, 0);
  auto r2 = run_vexl_in(dir.path(), "-sortdir tree2 -sort size:recog d.smc u.smc");
  EXPECT_EQ(r2.status, 0);
  const auto tree = files_under(dir.file("tree"));
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.begin()->rfind("InDB/262144/", 0), 0u) << *tree.begin();
  EXPECT_NE(tree.begin()->find("/" + pinball_name + ".SFC"), std::string::npos) << *tree.begin();
  EXPECT_EQ(files_under(dir.file("tree2")),
            (std::set<std::string>{"262656/InDB/" + donkey_name + ".SMC", "NotInDB/u.smc"}));
}

TEST(Sort, ACartridgeAndItsSatellaviewReleaseSortApart) {
  temp_dir dir;
  write_file(dir.file("a.smc"), known_file(estpolis_bs));
  write_file(dir.file("b.smc"), known_file(estpolis));
  const auto r = run_vexl_in(dir.path(), "-sortdir tree -sort recog a.smc b.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files_under(dir.file("tree")),
            (std::set<std::string>{"InDB/" + estpolis_bs_name + ".SMC", "InDB/" + estpolis_name + ".SMC"}));
  EXPECT_EQ(read_file(dir.file("tree/InDB/" + estpolis_name + ".SMC")), known_file(estpolis));
}

TEST(Sort, ZipsScriptLinesAndDuplicates) {
  temp_dir dir;
  write_file(dir.file("foo.smc"), known_file(pinball));
  sh("cd " + shell_quote(dir.path()) + " && zip -q game.zip foo.smc && mv foo.smc copy.smc");
  write_file(dir.file("u.smc"), unknown_file(5));
  const auto r = run_vexl_in(dir.path(), "-saveren -sortdir tree -sort verified game.zip copy.smc u.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Deleted duplicate ROM in copy.smc\n") != std::string::npos, true) << r.out;
  EXPECT_EQ(files_under(dir.file("tree")),
            (std::set<std::string>{"Verified/" + pinball_name + ".ZIP", "NotInDB/u.smc"}));
  EXPECT_EQ(zip_members(dir.file("tree/Verified"), pinball_name + ".ZIP"), pinball_name + ".SMC\n");
  // A line for the member and one for the archive; none for the unrecognised.
  EXPECT_EQ(text_of(dir.file("saveren.bat")), "#/bin/sh\nstemswap \"foo.\" \"" + pinball_name + ".\"\nstemswap \"game.\" \"" +
                                                  pinball_name + ".\"\n");
}

TEST(Sort, ALevelThatCannotBeMadeEndsTheRun) {
  if (!is_root()) GTEST_SKIP() << "needs root to switch users";
  temp_dir dir;
  chmod(dir.path().c_str(), 0777);
  const bytes file = known_file(pinball);
  write_file(dir.file("p.smc"), file);
  chmod(dir.file("p.smc").c_str(), 0666);
  // The root comes out without write permission for its owner.
  const auto r = run_vexl_in(dir.path(), "-sortdir tree -sort region p.smc", "umask 0277;" + as_nobody);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, program_test::banner + "Not able to create directory '" + dir.file("tree/USA") +
                       "' for sorting.\nDirectory creation failed with error #13.\n");
  EXPECT_EQ(read_file(dir.file("p.smc")), file);
}

TEST(Sort, ASourceThatCannotBeRemovedIsCopiedAndTheRunGoesOn) {
  if (!is_root()) GTEST_SKIP() << "needs root to switch users";
  temp_dir dir;
  chmod(dir.path().c_str(), 0777);
  sh("mkdir " + shell_quote(dir.file("ro")));  // root's, so nobody cannot take files out of it
  const bytes file = known_file(pinball);
  write_file(dir.file("ro/p.smc"), file);
  write_file(dir.file("u.smc"), unknown_file(6));
  chmod(dir.file("u.smc").c_str(), 0666);
  const auto r = run_vexl_in(dir.path(), "-saveren -sortdir tree -sort recog ro/p.smc u.smc", as_nobody);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("Error deleting duplicate ROM in ro/p.smc\n"));
  EXPECT_EQ(read_file(dir.file("ro/p.smc")), file);
  EXPECT_EQ(read_file(dir.file("tree/InDB/" + pinball_name + ".SMC")), file);
  EXPECT_TRUE(file_exists(dir.file("tree/NotInDB/u.smc")));
  EXPECT_EQ(text_of(dir.file("saveren.bat")), "#/bin/sh\n(cd \"ro\" && stemswap \"p.\" \"" + pinball_name + ".\")\n");
}

// A tree on another file system: the move copies, keeps the permission bits
// and removes the source; a copy that cannot be completed leaves the source
// whole and no partial file behind.
TEST(Sort, AMoveToAnotherFileSystemCopiesWholeOrNotAtAll) {
  struct stat here, there;
  if (stat("/dev/shm", &there) != 0 || stat("/tmp", &here) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  temp_dir dir;
  char shm[] = "/dev/shm/vexl-sort-XXXXXX";
  ASSERT_NE(mkdtemp(shm), nullptr);
  const std::string other = shm;
  const bytes file = known_file(pinball);
  write_file(dir.file("p.smc"), file);
  chmod(dir.file("p.smc").c_str(), 0640);
  auto r = run_vexl_in(dir.path(), "-sortdir " + other + "/tree -sort recog p.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with(""));
  struct stat moved;
  ASSERT_EQ(stat((other + "/tree/InDB/" + pinball_name + ".SMC").c_str(), &moved), 0);
  EXPECT_EQ(moved.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(other + "/tree/InDB/" + pinball_name + ".SMC"), file);
  EXPECT_FALSE(file_exists(dir.file("p.smc")));

  // Too small a file limit for the copy: 16 blocks of 512 bytes.
  write_file(dir.file("d.smc"), known_file(donkey));
  r = run_vexl_in(dir.path(), "-sortdir " + other + "/tree2 -sort recog d.smc", "trap '' XFSZ; ulimit -f 16;");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, program_test::banner + "Error moving d.smc to " + other + "/tree2/InDB/" + donkey_name + ".SMC\n");
  EXPECT_EQ(read_file(dir.file("d.smc")), known_file(donkey));
  EXPECT_EQ(files_under(other + "/tree2"), std::set<std::string>{});
  sh("rm -rf " + shell_quote(other));
}

}  // namespace

// --- Changes of container, write-back failures, links, temporary files ----

// A change of container is written once, under the name it ends with, and
// the old name goes after it; a file under the old stem with the new
// extension is no obstacle, one under the final name is never replaced.
TEST(ContainerChange, WrittenOnceUnderItsFinalName) {
  const bytes known = known_file(pinball);
  const bytes unknown = unknown_file(7);
  struct {
    const char* options;
    bool recognised;
    const char* sibling;  // a file that is there before and stays as it was
    std::string final_name;
    std::string message;
  } cases[] = {
      {"-savetype zip -renext", false, nullptr, "game.ZIP", "Renamed game.smc to game.ZIP\n"},
      {"-savetype gzip -renext -lowext", false, nullptr, "game.gz", "Renamed game.smc to game.gz\n"},
      {"-savetype bzip2 -renext", false, nullptr, "game.bz2", "Renamed game.smc to game.bz2\n"},
      {"-savetype zrk -renext", false, nullptr, "game.ZRK", "Renamed game.smc to game.ZRK\n"},
      // The extension's name is taken: nothing changes.
      {"-savetype zip -renext", false, "game.ZIP", "game.smc", "Error renaming game.smc to game.ZIP\n"},
      {"-rename -savetype zip", true, "game.ZIP", pinball_name + ".ZIP",
       "Renamed game.smc to " + pinball_name + ".ZIP\n"},
      {"-rename -savetype gzip", true, "game.gz", pinball_name + ".gz",
       "Renamed game.smc to " + pinball_name + ".gz\n"},
      {"-rename -savetype zrk -renext", true, "game.ZRK", pinball_name + ".ZRK",
       "Renamed game.smc to " + pinball_name + ".ZRK\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options + std::string(c.sibling != nullptr ? " beside " : "") + (c.sibling ? c.sibling : ""));
    temp_dir dir;
    const bytes& image = c.recognised ? known : unknown;
    write_file(dir.file("game.smc"), image);
    if (c.sibling != nullptr) write_file(dir.file(c.sibling), text_bytes("not a rom"));
    const auto r = run_vexl_in(dir.path(), std::string(c.options) + " game.smc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(c.message));
    std::set<std::string> wanted{c.final_name};
    if (c.sibling != nullptr) wanted.insert(c.sibling);
    EXPECT_EQ(files_under(dir.path()), wanted);
    EXPECT_EQ(image_in(dir.file(c.final_name)), image);
    if (c.sibling != nullptr) {
      EXPECT_EQ(text_of(dir.file(c.sibling)), "not a rom");
    }

    // Loaded again under its new name: nothing to change.
    const auto before = tree_of(dir.path());
    const auto again = run_vexl_in(dir.path(), std::string(c.options) + " " + shell_quote(c.final_name));
    EXPECT_EQ(again.err, err_with(c.final_name == "game.smc" ? c.message : ""));
    EXPECT_EQ(tree_of(dir.path()), before);
  }

  // The final name is taken: the image stays in its container and takes
  // the database name of what it still is.
  temp_dir taken;
  write_file(taken.file("game.smc"), known);
  write_file(taken.file(pinball_name + ".gz"), text_bytes("not a rom"));
  const auto t = run_vexl_in(taken.path(), "-rename -savetype gzip game.smc");
  EXPECT_EQ(t.err, err_with("Error renaming game.smc to " + pinball_name + ".gz\nRenamed game.smc to " + pinball_name +
                            ".SMC\n"));
  EXPECT_EQ(read_file(taken.file(pinball_name + ".SMC")), known);
  EXPECT_EQ(files_under(taken.path()), (std::set<std::string>{pinball_name + ".SMC", pinball_name + ".gz"}));
}

// The database name of the new container is taken, so nothing is written:
// the file takes the database name of what it holds as loaded, whatever
// header change was made in memory only, and keeps its bytes.
TEST(ContainerChange, AFileNotWrittenIsNamedAfterWhatItHolds) {
  constexpr std::uint32_t bomberman = 0xA096A6E5u;  // a special controller in port 2
  const std::string bomberman_name = "Super Bomberman 3 (E)";
  const std::string underscored = "Super_Pinball_-_Behind_the_Mask_(U)_(R1.1)";
  struct {
    const char* options;
    std::uint32_t crc;
    bool headed;
    std::string taken;
    std::string named;
  } cases[] = {
      {"-addhead -rename -savetype zip", pinball, false, pinball_name + ".ZIP", pinball_name + ".SFC"},
      {"-remhead -rename -savetype zip", pinball, true, pinball_name + ".ZIP", pinball_name + ".SMC"},
      {"-addhead -addvexl -rename -savetype gzip", pinball, false, pinball_name + ".gz", pinball_name + ".SFC"},
      {"-addspec -rename -savetype bzip2", bomberman, false, bomberman_name + ".bz2", bomberman_name + ".SFC"},
      {"-addhead -ren83 -savetype zrk", pinball, false, "SUPERPUB.ZRK", "SUPERPUB.SFC"},
      {"-remhead -rename -lowext -savetype zip", pinball, true, pinball_name + ".zip", pinball_name + ".smc"},
      {"-addhead -rename -nospaces -savetype zrk", pinball, false, underscored + ".ZRK", underscored + ".SFC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    temp_dir dir;
    const bytes headed = known_file(c.crc);
    const bytes file = c.headed ? headed : bytes(headed.begin() + 512, headed.end());
    write_file(dir.file("a.smc"), file);
    write_file(dir.file(c.taken), text_bytes("occupied"));
    const auto r = run_vexl_in(dir.path(), std::string(c.options) + " a.smc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with("Error renaming a.smc to " + c.taken + "\nRenamed a.smc to " + c.named + "\n"));
    EXPECT_EQ(files_under(dir.path()), (std::set<std::string>{c.taken, c.named}));
    if (file_exists(dir.file(c.named))) {
      EXPECT_EQ(read_file(dir.file(c.named)), file);
    }
    EXPECT_EQ(text_of(dir.file(c.taken)), "occupied");
  }
}

// With -sort the converted file goes straight into the tree; an unrelated
// file beside it with the new extension stays where it is.
TEST(ContainerChange, SortedUnderTheFinalNameBesideAnUnrelatedSibling) {
  temp_dir dir;
  const bytes known = known_file(pinball);
  sh("mkdir " + shell_quote(dir.file("in")));
  write_file(dir.file("in/Game.smc"), known);
  write_file(dir.file("in/other.txt"), text_bytes("keep"));
  sh("cd " + shell_quote(dir.file("in")) + " && zip -q Game.ZIP other.txt && rm other.txt");
  const bytes sibling = read_file(dir.file("in/Game.ZIP"));
  const auto r = run_vexl_in(dir.path(), "-r -sort region -sortdir out -savetype zip in");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with("No valid files found in Game.ZIP\n"));
  EXPECT_EQ(files_under(dir.path()), (std::set<std::string>{"in/Game.ZIP", "out/USA/" + pinball_name + ".ZIP"}));
  EXPECT_EQ(image_in(dir.file("out/USA/" + pinball_name + ".ZIP")), known);
  EXPECT_EQ(zip_members(dir.file("out/USA"), pinball_name + ".ZIP"), pinball_name + ".SMC\n");
  EXPECT_EQ(read_file(dir.file("in/Game.ZIP")), sibling);

  const auto before = tree_of(dir.path());
  const auto again = run_vexl_in(dir.path(), "-r -rename -savetype zip in out");
  EXPECT_EQ(again.err, err_with("No valid files found in Game.ZIP\n"));
  EXPECT_EQ(tree_of(dir.path()), before);
}

// A full disk or a missing permission keeps the original byte for byte,
// under a name that says what it holds; no temporary file is left.
TEST(ContainerChange, AFileThatCannotBeWrittenKeepsItsContentAndAFittingName) {
  if (!is_root()) GTEST_SKIP() << "needs root to run the program as another user";
  const bytes known = known_file(pinball);
  const std::string full_disk = "trap '' XFSZ; ulimit -f 16;";
  struct {
    const char* options;
    std::string prefix;
    bool read_only_file;
    bool read_only_dir;
    std::string name_after;
    std::string message;
  } cases[] = {
      {"-savetype zip -renext", full_disk, false, false, "game.smc", "Error in updating game.smc\n"},
      {"-rename -savetype zip", full_disk, false, false, "game.smc", "Error in updating game.smc\n"},
      {"-rename -savetype zrk", full_disk, false, false, "game.smc", "Error in updating game.smc\n"},
      {"-savetype zip -renext", as_nobody, true, false, "game.smc", "game.smc is read-only, can't update ROM.\n"},
      {"-rename -savetype zip", as_nobody, true, false, pinball_name + ".SMC",
       "game.smc is read-only, can't update ROM.\nRenamed game.smc to " + pinball_name + ".SMC\n"},
      {"-rename -savetype gzip", as_nobody, false, true, "game.smc", "Error in updating game.smc\n"},
      {"-savetype bzip2 -renext", as_nobody, false, true, "game.smc", "Error in updating game.smc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.message);
    temp_dir dir;
    const std::string work = dir.file("work");
    sh("mkdir " + shell_quote(work));
    write_file(work + "/game.smc", known);
    chmod(work.c_str(), c.read_only_dir ? 0555 : 0777);
    chmod((work + "/game.smc").c_str(), c.read_only_file ? 0444 : 0666);  // root's: nobody cannot add a bit
    const auto r = run_vexl_in(work, std::string(c.options) + " game.smc", c.prefix);
    chmod(work.c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(c.message));
    EXPECT_EQ(files_under(work), std::set<std::string>{c.name_after});
    EXPECT_EQ(read_file(work + "/" + c.name_after), known);
  }

  // The old name cannot be removed (root's file in a sticky directory):
  // the new file has its name first, so both stay, each with a fitting one.
  temp_dir dir;
  const std::string sticky = dir.file("sticky");
  sh("mkdir " + shell_quote(sticky));
  chmod(sticky.c_str(), 01777);
  write_file(sticky + "/game.smc", known);
  chmod((sticky + "/game.smc").c_str(), 0666);
  const auto r = run_vexl_in(sticky, "-savetype zip -renext game.smc", as_nobody);
  EXPECT_EQ(r.err, err_with("Error removing game.smc after the conversion to game.ZIP\n"));
  EXPECT_EQ(files_under(sticky), (std::set<std::string>{"game.ZIP", "game.smc"}));
  EXPECT_EQ(read_file(sticky + "/game.smc"), known);
  EXPECT_EQ(image_in(sticky + "/game.ZIP"), known);
}

// Symbolic links are read through and reported, never changed through:
// neither the link nor its file is written, renamed, moved or deleted for
// it, and the file is handled when met under its own name.
TEST(Links, AreReadThroughButNeverChangedThrough) {
  temp_dir dir;
  const bytes known = known_file(pinball);
  sh("mkdir -p " + shell_quote(dir.file("in/Favorites")) + " " + shell_quote(dir.file("roms")));
  write_file(dir.file("roms/real.sfc"), known);
  sh("ln -s ../../roms/real.sfc " + shell_quote(dir.file("in/Favorites/alias.sfc")));
  const auto start = tree_of(dir.path());

  // The walk meets only the link: the report, one line, nothing changed.
  auto r = run_vexl_in(dir.path(), "-r -sort region -sortdir out -savetype zip in");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Super Pinball"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, err_with("alias.sfc is a symbolic link, left unchanged.\n"));
  auto after = tree_of(dir.path());
  EXPECT_EQ(after, start);
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/USA")));

  for (const char* options : {"-remhead", "-rename -savetype zip -renext", "-deldup", "-sort region -sortdir out2"}) {
    SCOPED_TRACE(options);
    r = run_vexl_in(dir.file("in/Favorites"), std::string(options) + " alias.sfc");
    EXPECT_EQ(r.err, err_with(std::string(options) == "-deldup" ? "" : "alias.sfc is a symbolic link, left unchanged.\n"));
    EXPECT_EQ(tree_of(dir.path()), start);
  }

  // A link is no copy: neither it nor the file is a duplicate of the other,
  // in either order; the file itself takes its name.
  for (const char* paths : {"in/Favorites/alias.sfc roms/real.sfc", "roms/real.sfc in/Favorites/alias.sfc"}) {
    r = run_vexl_in(dir.path(), std::string("-deldup ") + paths);
    EXPECT_EQ(r.out.find("Deleted"), std::string::npos) << r.out;
    EXPECT_EQ(tree_of(dir.path()), start);
  }
  r = run_vexl_in(dir.path(), "-rename -savetype zip in/Favorites/alias.sfc roms/real.sfc");
  EXPECT_EQ(r.err, err_with("in/Favorites/alias.sfc is a symbolic link, left unchanged.\nRenamed real.sfc to " +
                            pinball_name + ".ZIP\n"));
  EXPECT_EQ(image_in(dir.file("roms/" + pinball_name + ".ZIP")), known);
  EXPECT_FALSE(file_exists(dir.file("roms/real.sfc")));
}

// A write cut short leaves a temporary file; the walk passes over it.
TEST(Batch, TheWalkPassesOverTemporaryFiles) {
  temp_dir dir;
  const bytes known = known_file(pinball);
  write_file(dir.file(".vexl-Ab3dE6gH9k.tmp"), known);
  write_file(dir.file("game.smc"), unknown_file(8));
  const auto r = run_vexl_in(dir.path(), "-r -rename .");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, err_with(""));
  EXPECT_EQ(r.out.find("Super Pinball"), std::string::npos) << r.out;
  EXPECT_EQ(files_under(dir.path()), (std::set<std::string>{".vexl-Ab3dE6gH9k.tmp", "game.smc"}));
  EXPECT_EQ(read_file(dir.file(".vexl-Ab3dE6gH9k.tmp")), known);
}
