// Database names, the save-rename script lines and the sort tree's own
// rules, in process: the name built for each option, what keeps a name from
// naming another place, what sh makes of a script line, and the numbered
// names of the tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/rom_names.h"
#include "vexl/driver/save_rename.h"
#include "vexl/driver/sort_keys.h"
#include "vexl/driver/sort_tree.h"
#include "vexl/driver/tests/child_process.h"

using vexl_test::file_exists;
using vexl_test::shell_quote;
using vexl_test::temp_dir;

namespace {

constexpr std::uint32_t pinball_crc = 0x008463A0u;  // "Super Pinball - Behind the Mask", USA, revision 1.1

// Each test starts from the state of a fresh run and leaves it so.
class rom_names : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    options = option_record{};
    current_rom_index = 0;
    saveren_stream = nullptr;
    message_stream = &std::cerr;
  }
  static void select(std::uint32_t crc) {
    current_rom_index = db_find_crc(crc);
    ASSERT_NE(current_rom_index, 0u) << std::hex << crc;
  }
  static std::string db_name(std::uint8_t code, const std::string& prefix = "") {
    std::string buffer = prefix;
    build_db_filename(buffer, code);
    return buffer;
  }
};

TEST_F(rom_names, EachOptionGivesItsName) {
  struct {
    std::uint32_t crc;
    bool lower_ext, no_spaces, rename_83;
    std::uint8_t code;
    const char* expected;
  } cases[] = {
      {pinball_crc, false, false, false, 1, "my dir/Super Pinball - Behind the Mask (U) (R1.1).SMC"},
      {pinball_crc, true, false, false, 1, "my dir/Super Pinball - Behind the Mask (U) (R1.1).smc"},
      // Only the text this call appends loses its spaces.
      {pinball_crc, false, true, false, 1, "my dir/Super_Pinball_-_Behind_the_Mask_(U)_(R1.1).SMC"},
      {pinball_crc, false, false, false, 11, "my dir/Super Pinball - Behind the Mask (U) (R1.1).gz"},
      {pinball_crc, false, false, false, 13, "my dir/Super Pinball - Behind the Mask (U) (R1.1).SFC"},
      {pinball_crc, false, false, true, 1, "my dir/SUPERPUB.SMC"},
      {pinball_crc, false, true, true, 12, "my dir/SUPERPUB.ZIP"},
      {pinball_crc, true, false, true, 1, "my dir/superpub.smc"},
      // The three records whose 8.3 name carries its own extension: a
      // container's extension replaces it, any other code leaves it as stored.
      {sufami_bios_crc, false, false, false, 12, "my dir/STBIOS.ZIP"},
      {sufami_bios_crc, true, false, false, 12, "my dir/STBIOS.zip"},
      {sufami_bios_crc, true, true, true, 1, "my dir/STBIOS.BIN"},
      {same_game_crc, false, false, false, 11, "my dir/SAMEGAME.gz"},
      {same_game_crc, false, false, false, 9, "my dir/SAMEGAME.ZRK"},
      {g_next_crc, false, false, true, 5, "my dir/G-NEXT.SFC"},
  };
  for (const auto& c : cases) {
    select(c.crc);
    options.lower_ext = c.lower_ext;
    options.no_spaces = c.no_spaces;
    options.rename_83 = c.rename_83;
    EXPECT_EQ(db_name(c.code, "my dir/"), c.expected) << c.expected;
  }
}

TEST_F(rom_names, ADatabaseTextNeverNamesAnotherPlace) {
  struct {
    const char* text;
    const char* mended;
  } cases[] = {
      {"Plain - Name (x)", "Plain - Name (x)"}, {"a/b", "a_b"},        {"../../etc/x", ".._.._etc_x"},
      {"..", "__"},                             {"...", "..."},        {"line\nbreak\t\x7f", "line_break__"},
      {"/", "_"},                               {"", ""},              {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(mend_path_component(text), std::strcmp(c.text, c.mended) != 0) << c.text;
    EXPECT_EQ(text, c.mended);
  }

  // A record whose names would climb out of the directory.
  select(pinball_crc);
  rom_db_entry& record = rom_db[current_rom_index];
  const rom_db_entry saved = record;
  record.full_name = "../../../tmp/evil";
  record.short_name = "../x";
  EXPECT_EQ(db_name(1, "dir/"), "dir/.._.._.._tmp_evil (U) (R1.1).SMC");
  options.rename_83 = 1;
  EXPECT_EQ(db_name(1, "dir/"), "dir/.._X.SMC");
  record = saved;
}

TEST_F(rom_names, StemsAreFileNamesWithoutTheirLastExtension) {
  EXPECT_EQ(name_stem("dir.d/game.smc"), "game");
  EXPECT_EQ(name_stem("game.smc.gz"), "game.smc");
  EXPECT_EQ(name_stem("a.b/game"), "game");
  EXPECT_EQ(name_stem(".smc"), "");
  EXPECT_EQ(name_stem("Super Game (U).SMC"), "Super Game (U)");
}

// What sh passes to stemswap for each script line: a shell function of that
// name prints its arguments, so the shell itself is the oracle.
std::string arguments_sh_sees(const std::string& line) {
  temp_dir dir;
  std::ofstream(dir.file("script")) << "stemswap() { printf '%s|%s|%s' \"$#\" \"$1\" \"$2\"; }\n" << line;
  EXPECT_EQ(vexl_test::run_shell("sh " + dir.file("script") + " > " + dir.file("out")), 0) << line;
  const auto out = vexl_test::read_file(dir.file("out"));
  return std::string(out.begin(), out.end());
}

TEST_F(rom_names, ShPassesEveryStemUnchanged) {
  EXPECT_EQ(saveren_line("mario", "Super Game (U)"), "stemswap \"mario.\" \"Super Game (U).\"\n");
  EXPECT_EQ(saveren_line("a\"b", "c$d"), "stemswap \"a\\\"b.\" \"c\\$d.\"\n");
  EXPECT_EQ(saveren_line("-rf", "x"), "stemswap \"./-rf.\" \"x.\"\n");

  const char* stems[] = {
      "plain",  "with space", "quote\"d", "dollar$HOME", "$(touch pwned)", "back`id`tick", "back\\slash",
      "it's",   "new\nline",  "tab\there", "caf\xc3\xa9", "raw\xff\xfe", "bang!", "glob*?[a]", "semi;colon&",
      "\\\"$`", "trailing\\",
  };
  for (const char* stem : stems) {
    const std::string line = saveren_line(stem, std::string("new ") + stem);
    EXPECT_EQ(arguments_sh_sees(line), std::string("2|") + stem + ".|new " + stem + ".") << line;
  }
  // A leading '-' gains "./", which names the same file for stemswap.
  EXPECT_EQ(arguments_sh_sees(saveren_line("-n", "-e")), "2|./-n.|./-e.");
}

// The folder of a line, whatever bytes it holds: sh changes to it before
// stemswap runs, and to nothing else.
TEST_F(rom_names, ShChangesToTheFolderOfTheLine) {
  EXPECT_EQ(saveren_line("a", "b", "top/sub"), "(cd \"top/sub\" && stemswap \"a.\" \"b.\")\n");
  EXPECT_EQ(saveren_line("a", "b", "."), "stemswap \"a.\" \"b.\"\n");
  const char* folders[] = {
      "plain", "with space/sub", "quote\"d", "dollar$HOME", "$(touch pwned)", "back`id`tick", "back\\slash",
      "it's",  "new\nline",      "-dash",    "glob*?[a]",   "semi;colon&",    "trailing\\",
  };
  for (const char* folder : folders) {
    temp_dir dir;
    ASSERT_EQ(vexl_test::run_shell("mkdir -p -- " + shell_quote(dir.file(folder))), 0) << folder;
    std::ofstream(dir.file("script")) << "stemswap() { printf '%s|%s|%s' \"$PWD\" \"$1\" \"$2\"; }\n"
                                      << saveren_line("old", "new", folder) << "printf '|%s' \"$PWD\"\n";
    ASSERT_EQ(vexl_test::run_shell("cd " + shell_quote(dir.path()) + " && sh script > out"), 0) << folder;
    const auto out = vexl_test::read_file(dir.file("out"));
    // The folder is taken as it stands ("-dash" as "./-dash"); the next
    // line starts in the script's folder again.
    EXPECT_EQ(std::string(out.begin(), out.end()), dir.file(folder) + "|old.|new.|" + dir.path()) << folder;
    EXPECT_FALSE(file_exists(dir.file("pwned")));
  }
}

TEST_F(rom_names, OnlyAChangeOfStemWritesALine) {
  std::ostringstream script, messages;
  saveren_stream = &script;
  message_stream = &messages;
  write_saveren_line("dir/game.smc", "dir/game.SMC");
  write_saveren_line("Same Name (U).smc", "other/Same Name (U).ZIP");
  EXPECT_EQ(script.str(), "");
  write_saveren_line("dir/mario.smc", "dir/Super Game (U).SMC");
  const std::string line = "(cd \"dir\" && stemswap \"mario.\" \"Super Game (U).\")\n";
  EXPECT_EQ(script.str(), line);
  // A ROM moved to another folder: the line works where it was, with its saves.
  write_saveren_line("/abs/p.smc", "tree/InDB/q.SMC");
  write_saveren_line("/p.smc", "q.smc");
  write_saveren_line("./p.smc", "q.smc");
  const std::string lines = line + "(cd \"/abs\" && stemswap \"p.\" \"q.\")\n(cd \"/\" && stemswap \"p.\" \"q.\")\n" +
                            "stemswap \"p.\" \"q.\"\n";
  EXPECT_EQ(script.str(), lines);
  script.str("");

  // An empty stem would make stemswap take every hidden file for its family.
  write_saveren_line("dir/.smc", "dir/Super Game (U).SMC");
  EXPECT_EQ(script.str(), "");
  EXPECT_EQ(messages.str(), "No save rename line for dir/.smc: its name has no stem\n");

  // Without an open script nothing is written anywhere.
  saveren_stream = nullptr;
  write_saveren_line("a.smc", "b.smc");
  EXPECT_EQ(script.str(), "");
}

TEST_F(rom_names, SortKeyTexts) {
  select(pinball_crc);
  sort_key_values.size = 262656;
  sort_key_values.publisher = "Some & Other";
  EXPECT_EQ(sort_key_text(sort_by_region), "USA");
  EXPECT_EQ(sort_key_text(sort_by_size), "262656");
  EXPECT_EQ(sort_key_text(sort_by_publisher), "Some & Other");
  EXPECT_EQ(sort_key_text(sort_by_parent), "Super Pinball - Behind the Mask");
  EXPECT_EQ(sort_key_text(sort_by_recognised), "InDB");
  EXPECT_EQ(sort_key_text(sort_by_verified), "Verified");
  EXPECT_EQ(sort_key_text(0x800), "Error");
  EXPECT_EQ(sort_key_text(0), "Error");
}

// Runs sort_into_directories for path with the tree rooted at root.
void sort_with_root(const std::string& root, const std::string& path) {
  std::string with_slash = root + "/";
  sort_dir = new char[with_slash.size() + 1];
  std::memcpy(sort_dir, with_slash.c_str(), with_slash.size() + 1);
  sort_into_directories(path.c_str(), 1);
  delete[] sort_dir;
  sort_dir = nullptr;
}

TEST_F(rom_names, ATreeLevelNeverClimbsOutOfTheRoot) {
  temp_dir dir;
  const std::string root = dir.file("root");
  ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
  select(pinball_crc);
  rom_db_entry& record = rom_db[current_rom_index];
  const rom_db_entry saved = record;
  record.parent_name = "..";
  record.full_name = "../escaped";
  options.sort_order = {sort_by_parent, sort_by_genre1};
  sort_key_values.genre1 = "";  // an empty level is the same directory
  std::ofstream(dir.file("game.smc")) << "image";
  sort_with_root(root, dir.file("game.smc"));
  record = saved;
  EXPECT_TRUE(file_exists(root + "/__/.._escaped (U) (R1.1).SMC"));
  EXPECT_FALSE(file_exists(dir.file("game.smc")));
}

TEST_F(rom_names, EveryNumberedVersionTakenEndsTheRun) {
  temp_dir dir;
  const std::string root = dir.file("root");
  const std::string level = root + "/NotInDB";
  ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(level.c_str(), 0777), 0);
  std::ofstream(dir.file("game.smc")) << "image";
  // The plain name and the first 99999 numbers are taken: the last is free.
  auto take = [&](const std::string& name) { close(open((level + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644)); };
  take("game.smc");
  char suffix[16];
  for (int n = 0; n < 99999; ++n) {
    std::snprintf(suffix, sizeof suffix, "_%05d", n);
    take(std::string("game.smc") + suffix);
  }
  sort_with_root(root, dir.file("game.smc"));
  EXPECT_TRUE(file_exists(level + "/game.smc_99999"));

  // Now every one is taken.
  std::ofstream(dir.file("game.smc")) << "image";
  const auto outcome = driver_test::run_in_child([&] { sort_with_root(root, dir.file("game.smc")); });
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_EQ(outcome.err, "You have too many versions of '" + level +
                             "/game.smc'.\nStop by at the forum and tell us how you managed to do that\n");
  EXPECT_TRUE(file_exists(dir.file("game.smc")));
}

}  // namespace
