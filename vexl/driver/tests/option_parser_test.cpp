/*
 * Calls parse_options directly with a built argv and checks what it leaves in the shared globals
 * (the options record, max_rom_size and by_extension), the index of the first path, an optional
 * exit status and the text it writes to the given stream. The parser writes to process-wide state,
 * so each case first restores the defaults with reset_settings. A named snapshot of every writable
 * field is compared against a predicted snapshot, so a parse that changes one field too many fails
 * by name.
 */
#include "vexl/driver/option_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vexl/driver/global_state.h"

namespace {

// Restores the values each test starts from: a default-built record, the default size limit and
// by_extension at 1. Without this, flags from one case would carry into the next.
void reset_settings() {
  options = option_record{};
  max_rom_size = default_max_rom_size;
  by_extension = 1;
}

// Every field the parser may write, by name.
std::vector<std::pair<std::string, std::string>> settings_snapshot() {
  // The entries are always added in the same order, so differences can compare two snapshots index
  // by index.
  std::vector<std::pair<std::string, std::string>> s;
  // Generic over the value type, so flags, counts and sizes all go through std::to_string.
  auto add = [&s](const char* name, auto value) { s.emplace_back(name, std::to_string(value)); };
  const option_record& o = options;
  add("info_mode", o.info_mode);
  add("find_overdump", o.find_overdump);
  add("log_info", o.log_info);
  add("list", o.list);
  add("list_by_count", o.list_by_count);
  add("fix", o.fix);
  add("split", o.split);
  add("recurse", o.recurse);
  add("delete_duplicates", o.delete_duplicates);
  add("rename", o.rename);
  add("save_renames", o.save_renames);
  add("lower_ext", o.lower_ext);
  add("deinterleave", o.deinterleave);
  add("remove_header", o.remove_header);
  add("add_header", o.add_header);
  add("add_vexl_header", o.add_vexl_header);
  add("add_special_header", o.add_special_header);
  add("trim", o.trim);
  add("safe_trim", o.safe_trim);
  add("pad", o.pad);
  add("hash_md5", o.hash_md5);
  add("hash_sha1", o.hash_sha1);
  add("hash_sha256", o.hash_sha256);
  add("hash_sha512", o.hash_sha512);
  add("hash_ripemd", o.hash_ripemd);
  add("hash_tiger", o.hash_tiger);
  add("hash_whirlpool", o.hash_whirlpool);
  add("rename_83", o.rename_83);
  add("modify_internal_name", o.modify_internal_name);
  add("save_type_given", o.save_type_given);
  add("no_spaces", o.no_spaces);
  add("rename_ext", o.rename_ext);
  add("sjis", o.sjis);
  add("utf8", o.utf8);
  add("stdin_filenames", o.stdin_filenames);
  // The directory is compared by its text, not its pointer; a null pointer reads as (none).
  s.emplace_back("sort_dir_arg", o.sort_dir_arg != nullptr ? o.sort_dir_arg : "(none)");
  add("save_type", o.save_type);
  add("sort_flags", o.sort_flags);
  std::string order;
  // The order is written as a list, so {0x1, 0x2, 0x4} becomes "1,2,4," and a reordering shows up
  // as a difference.
  for (auto bit : o.sort_order) order += std::to_string(bit) + ",";
  s.emplace_back("sort_order", order);
  add("max_rom_size", max_rom_size);
  add("by_extension", by_extension);
  return s;
}

// Names each field whose value differs.
std::string differences(const std::vector<std::pair<std::string, std::string>>& got,
                        const std::vector<std::pair<std::string, std::string>>& want) {
  // Both snapshots come from settings_snapshot, so they have the same length and order.
  std::string out;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i].second != want[i].second)
      out += got[i].first + ": got " + got[i].second + ", want " + want[i].second + "\n";
  return out;
}

// expected changes the default settings into the exact state the words must produce.
struct option_case {
  std::vector<std::string> words;
  std::function<void()> expected;  // applied to the default settings
};

option_parse_result parse(std::vector<std::string> words, std::ostream& out) {
  // Kept static because the parser stores sort_dir_arg as a pointer into these strings. They must
  // outlive the call until the snapshot reads them, and the next parse replaces them.
  static std::vector<std::string> kept;  // sort_dir_arg borrows from these
  kept = std::move(words);
  static std::vector<char*> pointers;
  // argv[0] is a program name and the array ends in nullptr, as a real argv does; argc counts the
  // words plus that name.
  pointers.assign(1, const_cast<char*>("vexl"));
  for (auto& w : kept) pointers.push_back(&w[0]);
  pointers.push_back(nullptr);
  return parse_options(static_cast<int>(kept.size()) + 1, pointers.data(), out);
}

// For each option, the wanted snapshot is built by applying expected to the defaults, then the
// defaults are restored and the words are parsed with game.smc after them. first_path must point
// at game.smc: for -sortdir tree that is argv index 3.
TEST(OptionParser, EveryOptionSetsExactlyItsFields) {
  option_record& o = options;
  const option_case cases[] = {
      {{"-saveren"}, [&] { o.save_renames = o.rename = o.delete_duplicates = 1; }},
      {{"-noext"}, [&] { by_extension = 0; }},
      {{"-list"}, [&] { o.list = 1; }},
      {{"-list2"}, [&] { o.list = o.list_by_count = 1; }},
      {{"-info"}, [&] { o.info_mode = 1; }},
      {{"-info2"}, [&] { o.info_mode = 2; }},
      {{"-infohtml"}, [&] { o.info_mode = 3; }},
      {{"-infoxml"}, [&] { o.info_mode = 4; }},
      {{"-infocsv"}, [&] { o.info_mode = 5; }},
      {{"-loginfo"}, [&] { o.log_info = 1, o.info_mode = 1; }},
      {{"-fix"}, [&] { o.fix = 1; }},
      {{"-split"}, [&] { o.split = 1; }},
      {{"-findover"}, [&] { o.find_overdump = 1; }},
      {{"-trim"}, [&] { o.find_overdump = o.trim = 1; }},
      {{"-safetrim"}, [&] { o.find_overdump = o.trim = o.safe_trim = 1; }},
      {{"-pad"}, [&] { o.pad = 1; }},
      {{"-r"}, [&] { o.recurse = 1; }},
      {{"-deldup"}, [&] { o.delete_duplicates = 1; }},
      {{"-rename"}, [&] { o.rename = o.delete_duplicates = 1; }},
      {{"-ren83"}, [&] { o.rename = o.delete_duplicates = o.rename_83 = 1; }},
      {{"-renext"}, [&] { o.rename_ext = 1; }},
      {{"-lowext"}, [&] { o.lower_ext = 1; }},
      {{"-deint"}, [&] { o.deinterleave = 1; }},
      {{"-addhead"}, [&] { o.add_header = 1; }},
      {{"-addvexl"}, [&] { o.add_header = o.add_vexl_header = 1; }},
      {{"-addspec"}, [&] { o.add_special_header = 1; }},
      {{"-remhead"}, [&] { o.remove_header = 1; }},
      {{"-md5"}, [&] { o.hash_md5 = 1; }},
      {{"-ripemd"}, [&] { o.hash_ripemd = 1; }},
      {{"-sha1"}, [&] { o.hash_sha1 = 1; }},
      {{"-sha256"}, [&] { o.hash_sha256 = 1; }},
      {{"-sha512"}, [&] { o.hash_sha512 = 1; }},
      {{"-whirlp"}, [&] { o.hash_whirlpool = 1; }},
      {{"-tiger"}, [&] { o.hash_tiger = 1; }},
      {{"-hashes"},
       [&] {
         // -hashes turns on all seven hash flags and nothing else.
         o.hash_md5 = o.hash_sha1 = o.hash_sha256 = o.hash_sha512 = 1;
         o.hash_ripemd = o.hash_tiger = o.hash_whirlpool = 1;
       }},
      {{"-modint"}, [&] { o.modify_internal_name = 1; }},
      {{"-64meg"}, [&] { max_rom_size = 0x800000; }},
      {{"-nospaces"}, [&] { o.no_spaces = 1; }},
      {{"-sjis"}, [&] { o.sjis = 1; }},
      {{"-utf8"}, [&] { o.utf8 = 1; }},
      {{"-stdin-filenames"}, [&] { o.stdin_filenames = 1; }},
      {{"-sortdir", "tree"}, [&] { o.sort_dir_arg = "tree"; }},
      {{"-savetype", "uncompressed"}, [&] { o.save_type = 1, o.save_type_given = 1; }},
      {{"-savetype", "zip"}, [&] { o.save_type = 2, o.save_type_given = 1; }},
      {{"-savetype", "gzip"}, [&] { o.save_type = 3, o.save_type_given = 1; }},
      {{"-savetype", "bzip2"}, [&] { o.save_type = 4, o.save_type_given = 1; }},
      {{"-savetype", "zrk"}, [&] { o.save_type = 7, o.save_type_given = 1; }},
      {{"-sort", "region"}, [&] { o.sort_flags = 0x1, o.sort_order = {0x1}, o.rename = o.delete_duplicates = 1; }},
  };
  // The defaults are reset twice: once to build the wanted snapshot and once before the real
  // parse, so the prediction cannot leak into the result.
  for (const auto& c : cases) {
    reset_settings();
    c.expected();
    const auto want = settings_snapshot();
    reset_settings();
    std::vector<std::string> words = c.words;
    words.push_back("game.smc");
    std::ostringstream out;
    const option_parse_result result = parse(words, out);
    EXPECT_FALSE(result.exit_status) << c.words[0];
    EXPECT_EQ(result.first_path, static_cast<int>(c.words.size()) + 1) << c.words[0];
    EXPECT_EQ(out.str(), "") << c.words[0];
    EXPECT_EQ(differences(settings_snapshot(), want), "") << "after " << c.words[0];
  }
}

// Each key given alone must set exactly its bit in sort_flags and be the only entry in sort_order.
TEST(OptionParser, EverySortKeyHasItsBit) {
  const std::pair<const char*, std::uint32_t> keys[] = {
      {"region", 0x1},  {"type", 0x2},    {"size", 0x4},    {"publish", 0x8},
      {"parent", 0x10}, {"recog", 0x20},  {"input", 0x40},  {"genres", 0x80},
      {"genre1", 0x100}, {"genre2", 0x200}, {"verified", 0x400}};
  for (const auto& key : keys) {
    reset_settings();
    std::ostringstream out;
    const auto result = parse({"-sort", key.first}, out);
    EXPECT_FALSE(result.exit_status) << key.first;
    EXPECT_EQ(options.sort_flags, key.second) << key.first;
    EXPECT_EQ(options.sort_order, std::vector<std::uint32_t>{key.second}) << key.first;
  }
}

TEST(OptionParser, SortKeysKeepFirstGivenOrderWithoutRepeats) {
  reset_settings();
  std::ostringstream out;
  // Empty keys between colons are skipped, and a key already given is not added again. The result
  // is flags 0x7 with order region, type, size, and x.smc sits at argv index 5.
  auto result = parse({"-sort", "region:region:type", "-sort", "::size:region:", "x.smc"}, out);
  EXPECT_FALSE(result.exit_status);
  EXPECT_EQ(result.first_path, 5);
  EXPECT_EQ(options.sort_flags, 0x1u | 0x2u | 0x4u);
  EXPECT_EQ(options.sort_order, (std::vector<std::uint32_t>{0x1, 0x2, 0x4}));
  EXPECT_EQ(out.str(), "");
}

// first_path is an argv index. A value equal to argc, as in the -r -info case at 3, means no path
// was given. The -- word is not a terminator: it becomes the first path at 2.
TEST(OptionParser, OptionsEndAtTheFirstPath) {
  const struct {
    std::vector<std::string> words;
    int first_path;
  } cases[] = {
      {{"-foo", "x.smc"}, 1},              // an unknown option is the first path
      {{"x.smc", "-rename"}, 1},           // options after a path are paths
      {{"-r", "-credits"}, 2},             // a one-shot word after the first argument is a path
      {{"-r", "-info"}, 3},                // no paths at all
      {{"-sortdir", "-r", "a.smc"}, 3},    // the directory may look like an option
      {{"-r", "--", "-r"}, 2},
      {{"-RENAME"}, 1},                    // options are case-sensitive
  };
  for (const auto& c : cases) {
    reset_settings();
    std::ostringstream out;
    const auto result = parse(c.words, out);
    EXPECT_FALSE(result.exit_status) << c.words[0];
    EXPECT_EQ(result.first_path, c.first_path) << c.words[0] << " " << c.words.size();
  }
  reset_settings();
  std::ostringstream out;
  // Options after the first path are never applied.
  parse({"x.smc", "-rename"}, out);
  EXPECT_EQ(options.rename, 0);
}

// The last format option decides info_mode, and -loginfo does not reset an HTML choice made before
// or after it.
TEST(OptionParser, LastReportOptionWinsAndLogKeepsTheChosenFormat) {
  const struct {
    std::vector<std::string> words;
    std::uint32_t info_mode;
  } cases[] = {{{"-loginfo", "-infohtml"}, 3}, {{"-infohtml", "-loginfo"}, 3}, {{"-info2", "-infocsv"}, 5},
               {{"-infoxml", "-info"}, 1}};
  for (const auto& c : cases) {
    reset_settings();
    std::ostringstream out;
    parse(c.words, out);
    EXPECT_EQ(options.info_mode, c.info_mode) << c.words[0] << " " << c.words[1];
  }
}

// An earlier -savetype keeps its value. A later one still consumes its argument without printing
// help, so a.zip lands at index 5.
TEST(OptionParser, SaveTypeKeepsAnEarlierChoiceAndConsumesItsArgument) {
  reset_settings();
  std::ostringstream out;
  auto result = parse({"-savetype", "zip", "-savetype", "nonsense", "a.zip"}, out);
  EXPECT_FALSE(result.exit_status);
  EXPECT_EQ(result.first_path, 5);
  EXPECT_EQ(options.save_type, 2u);
  EXPECT_EQ(options.save_type_given, 1);
  EXPECT_EQ(out.str(), "");

  reset_settings();
  // The same holds when the later -savetype is the last word and has no argument. The output of
  // this second parse is not checked.
  result = parse({"-savetype", "zrk", "-savetype"}, out);
  EXPECT_FALSE(result.exit_status);
  EXPECT_EQ(options.save_type, 7u);
}

TEST(OptionParser, SaveTypeWithoutAUsableNameShowsTheList) {
  const std::string list =
      "After -savetype specify one of the following:\n"
      "\n"
      "uncompressed    A regular file.\n"
      "zip             Zip archive holding the ROM, deflate compressed.\n"
      "gzip            Gzip file, deflate compressed like zip, but holding\n"
      "                just the one file with no name table.\n"
      "bzip2           Bzip2 file, usually smaller than zip but slower.\n"
      "zrk             VEXL team's ROM compression format based off of LZMA.\n"
      "\n"
      "\n";
  // With no earlier choice, an unknown, missing or uppercase name ends the parse with status 0 and
  // the list. ZIP is refused, so the names are case-sensitive.
  for (const auto& words : {std::vector<std::string>{"-savetype", "nonsense", "a.smc"},
                            std::vector<std::string>{"-savetype"}, std::vector<std::string>{"-savetype", "ZIP"}}) {
    reset_settings();
    std::ostringstream out;
    const auto result = parse(words, out);
    ASSERT_TRUE(result.exit_status);
    EXPECT_EQ(*result.exit_status, 0);
    EXPECT_EQ(out.str(), list);
  }
}

const std::string sort_help =
    "After -sort specify some of the following:\n"
    "\n"
    "region          Sort by country.\n"
    "type            Sort by type.\n"
    "size            Sort by (uncompressed) size.\n"
    "publish         Sort by publishing company.\n"
    "parent          Sort by parent name.\n"
    "input           Sort by game allowed input.\n"
    "genres          Sort by game genre as 'primary, secondary'.\n"
    "genre1          Sort by game primary genre.\n"
    "genre2          Sort by game secondary genre.\n"
    "verified        Sort into verified and not verified directories.\n"
    "recog           Sort into recognized and not recognized directories.\n"
    "\n"
    "You can specify more than one option by seperating with a :.\n"
    "Example: -sort region:publish:type\n"
    "\n"
    "Note: Your OS or File System may not support too many nested directories.\n"
    "\n";

// A missing key list, an empty one and one with only colons all count as no keys.
TEST(OptionParser, SortWithoutKeysShowsTheHelpUnlessKeysWereGiven) {
  for (const auto& words : {std::vector<std::string>{"-sort"}, std::vector<std::string>{"-sort", "::"},
                            std::vector<std::string>{"-sort", "", "x.smc"}}) {
    reset_settings();
    std::ostringstream out;
    const auto result = parse(words, out);
    ASSERT_TRUE(result.exit_status) << words.size();
    EXPECT_EQ(*result.exit_status, 0);
    EXPECT_EQ(out.str(), sort_help);
  }
  reset_settings();
  std::ostringstream out;
  // Once a key has been given, a later -sort with no keys is not an error and parsing goes on. The
  // stream is never cleared, so the final empty check covers both parses.
  auto result = parse({"-sort", "type", "-sort", "::", "x.smc"}, out);
  EXPECT_FALSE(result.exit_status);
  EXPECT_EQ(result.first_path, 5);
  result = parse({"-sort", "type", "-sort"}, out);
  EXPECT_FALSE(result.exit_status);
  EXPECT_EQ(out.str(), "");
}

// The key before the invalid one is recorded and the key after it is not. Status 4 ends the parse.
TEST(OptionParser, InvalidSortKeyEndsWithStatusFourAfterTheKeysBeforeIt) {
  reset_settings();
  std::ostringstream out;
  const auto result = parse({"-sort", "region:foo:type", "x.smc"}, out);
  ASSERT_TRUE(result.exit_status);
  EXPECT_EQ(*result.exit_status, 4);
  EXPECT_EQ(out.str(), "'foo' is not a valid sort parameter.\n");
  EXPECT_EQ(options.sort_flags, 0x1u);
  EXPECT_EQ(options.sort_order, std::vector<std::uint32_t>{0x1});
}

// -sortdir as the last word has no directory to take, so the parse ends with status 4.
TEST(OptionParser, SortdirWithoutADirectoryEndsWithStatusFour) {
  reset_settings();
  std::ostringstream out;
  const auto result = parse({"-r", "-sortdir"}, out);
  ASSERT_TRUE(result.exit_status);
  EXPECT_EQ(*result.exit_status, 4);
  EXPECT_EQ(out.str(), "You need to specify a directory after -sortdir.\n");
}

// Repeating an option changes nothing further. first_path 7 equals argc, meaning no paths were
// given.
TEST(OptionParser, RepeatedOptionsOnlyEverSetFlags) {
  reset_settings();
  std::ostringstream out;
  const auto result = parse({"-rename", "-rename", "-64meg", "-64meg", "-noext", "-noext"}, out);
  EXPECT_FALSE(result.exit_status);
  EXPECT_EQ(result.first_path, 7);
  EXPECT_EQ(options.rename, 1);
  EXPECT_EQ(max_rom_size, 0x800000u);
  EXPECT_EQ(by_extension, 0);
}

}  // namespace
