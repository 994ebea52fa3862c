// Runs the stemswap program on scratch directories and checks what it
// renamed and what it printed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::run_shell;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

std::vector<unsigned char> bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

std::string text_of(const std::string& path) {
  std::vector<unsigned char> data = read_file(path);
  return std::string(data.begin(), data.end());
}

// Lists dir without its . and .. entries; a directory that cannot be opened yields an empty set,
// so a comparison then fails on content rather than crashing.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Renames follow readdir order, which is unspecified, so tests that expect several report lines
// compare them sorted.
std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A scratch directory with a work folder the program runs in; its output
// goes beside the work folder, so it never shows up in the listing.
struct scratch {
  temp_dir tmp;
  // Members are initialized in declaration order, so tmp is built before work and out call its
  // file; tmp must stay declared first.
  std::string work = tmp.file("work");
  std::string out = tmp.file("out.txt");
  int status = -1;

  scratch() { mkdir(work.c_str(), 0755); }

  std::string path(const std::string& name) const { return work + "/" + name; }
  // With no content given, a file holds its own name, so after a rename its text shows where it
  // came from: new.smc holding game.smc proves the right file moved.
  void make(const std::string& name, const std::string& content = "") const {
    write_file(path(name), bytes(content.empty() ? name : content));
  }
  // Runs stemswap in the work folder with these exact argument bytes.
  std::string run(const std::vector<std::string>& args, const std::string& prefix = "") {
    // The prefix goes before the binary, so a command such as setpriv can run it under another
    // identity; every argument is shell-quoted so its bytes reach argv unchanged, empty strings
    // included.
    std::string command = "cd " + shell_quote(work) + " && " + prefix + shell_quote(STEMSWAP_BIN);
    for (const std::string& a : args) command += " " + shell_quote(a);
    // Both streams go to files outside work, so the output never appears among the entries being
    // renamed or checked.
    status = run_shell(command + " >" + shell_quote(out) + " 2>" + shell_quote(out + ".err"));
    EXPECT_EQ(text_of(out + ".err"), "") << "stemswap writes nothing to standard error";
    return text_of(out);
  }
};

// The final empty line comes from the std::endl that follows the usage text, which adds one more
// line end.
const char* const usage_text =
    "Usage: \n"
    "       stemswap <old path base> <new path base>\n"
    "\n"
    "Example: \n"
    "\n"
    "       stemswap file1 file2\n"
    "\n"
    "       Will rename file1* to file2*,\n"
    "       such that file1.txt will becomes file2.txt\n"
    "\n";

TEST(Stemswap, RenamesEveryNameLongerThanTheStem) {
  scratch s;
  // game equals the stem and is not longer, so it stays; gamer.txt shares the prefix and becomes
  // newr.txt, and other.smc does not match.
  for (const char* name : {"game.smc", "game.srm", "gamer.txt", "game", "other.smc"}) s.make(name);
  std::string out = s.run({"game", "new"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(entries(s.work), (std::set<std::string>{"new.smc", "new.srm", "newr.txt", "game", "other.smc"}));
  EXPECT_EQ(text_of(s.path("new.smc")), "game.smc");
  EXPECT_EQ(text_of(s.path("newr.txt")), "gamer.txt");
  EXPECT_EQ(sorted_lines(out), (std::vector<std::string>{
                                   "Renamed 'game.smc' to 'new.smc'.",
                                   "Renamed 'game.srm' to 'new.srm'.",
                                   "Renamed 'gamer.txt' to 'newr.txt'.",
                               }));
}

TEST(Stemswap, StemWithDotMatchesOnlyTheSameNameAndCaseWithOtherExtensions) {
  scratch s;
  // Matching is a byte comparison, so Game.srm and GAME.smc stay, and the trailing dot keeps
  // gamer.txt and game out.
  for (const char* name : {"game.smc", "game.srm", "gamer.txt", "game", "Game.srm", "GAME.smc"}) s.make(name);
  std::string out = s.run({"game.", "new."});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(entries(s.work),
            (std::set<std::string>{"new.smc", "new.srm", "gamer.txt", "game", "Game.srm", "GAME.smc"}));
  EXPECT_EQ(sorted_lines(out), (std::vector<std::string>{
                                   "Renamed 'game.smc' to 'new.smc'.",
                                   "Renamed 'game.srm' to 'new.srm'.",
                               }));
}

TEST(Stemswap, StemInAnotherDirectoryMovesTheFileToTheNewBase) {
  scratch s;
  mkdir(s.path("dir").c_str(), 0755);
  s.make("dir/abc1", "one");
  s.make("dir/xbc1", "other");
  s.make("abc2", "not listed");  // in the current directory, which is not the one listed
  // dirname gives dir and basename abc, so only dir is listed; the new base has no directory part,
  // so abc1 moves into the working folder as xyz1.
  std::string out = s.run({"dir/abc", "xyz"});
  EXPECT_EQ(out, "Renamed 'dir/abc1' to 'xyz1'.\n");
  EXPECT_EQ(text_of(s.path("xyz1")), "one");
  EXPECT_EQ(entries(s.path("dir")), std::set<std::string>{"xbc1"});
  EXPECT_TRUE(file_exists(s.path("abc2")));
}

TEST(Stemswap, NeverRenamesOverAnExistingName) {
  scratch s;
  s.make("game.srm", "old save");
  s.make("new.srm", "new save");
  s.make("game.smc", "rom");
  // A dangling link is a name that exists too; renaming over it would lose it.
  ASSERT_EQ(symlink("nowhere", s.path("new.smc").c_str()), 0);
  // lstat finds new.srm as a file and new.smc as a dangling link, so neither rename is tried.
  std::string out = s.run({"game.", "new."});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(sorted_lines(out), (std::vector<std::string>{
                                   "Could not rename 'game.smc' to 'new.smc' because 'new.smc' already exists.",
                                   "Could not rename 'game.srm' to 'new.srm' because 'new.srm' already exists.",
                               }));
  EXPECT_EQ(text_of(s.path("game.srm")), "old save");
  EXPECT_EQ(text_of(s.path("new.srm")), "new save");
  EXPECT_EQ(text_of(s.path("game.smc")), "rom");
  char target[64] = {};
  // The buffer starts zeroed and readlink may fill at most 63 bytes, so target ends in a NUL; 7 is
  // the length of nowhere, showing the link is untouched.
  EXPECT_EQ(readlink(s.path("new.smc").c_str(), target, sizeof target - 1), 7);
  EXPECT_STREQ(target, "nowhere");
}

TEST(Stemswap, NameCreatedByTheRunIsNotMatchedAgain) {
  scratch s;
  // Enough names that the listing takes several reads of the directory, so
  // a listing read while renaming would meet some of the new names.
  std::set<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    std::string rest = "_save_state_number_" + std::to_string(i) + ".srm";
    s.make("file1" + rest);
    expected.insert("file10" + rest);
  }
  std::string out = s.run({"file1", "file10"});
  EXPECT_EQ(entries(s.work), expected);
  EXPECT_EQ(text_of(s.path("file10_save_state_number_7.srm")), "file1_save_state_number_7.srm");
  // One report line per listed name: more than 3000 would mean a created name was listed and
  // renamed again.
  EXPECT_EQ(lines_of(out).size(), 3000u);
}

TEST(Stemswap, RenamesOnlyEntriesOfTheListedDirectory) {
  // "a/" lists the current directory with the stem "a": abc there matches, but
  // a/bc, which old base + rest would spell, was never listed.
  scratch s;
  mkdir(s.path("a").c_str(), 0755);
  s.make("a/bc", "inside a");
  s.make("abc", "listed");
  // dirname of a/ is . and basename is a, so the current directory is listed with the stem a.
  std::string out = s.run({"a/", "z"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(text_of(s.path("a/bc")), "inside a");
  EXPECT_EQ(text_of(s.path("zbc")), "listed");
  EXPECT_FALSE(file_exists(s.path("abc")));
  EXPECT_EQ(out, "Renamed 'abc' to 'zbc'.\n");

  scratch t;
  mkdir(t.path("d").c_str(), 0755);
  mkdir(t.path("d/sub").c_str(), 0755);
  t.make("d/sub/x", "deep");
  t.make("d/subx", "listed");
  // dirname of d/sub/ is d and basename sub; listed_path joins d with the listed subx, while
  // d/sub/ plus x would have named d/sub/x.
  out = t.run({"d/sub/", "d/new"});
  EXPECT_EQ(out, "Renamed 'd/subx' to 'd/newx'.\n");
  EXPECT_EQ(text_of(t.path("d/sub/x")), "deep");
  EXPECT_EQ(text_of(t.path("d/newx")), "listed");
}

TEST(Stemswap, SaveRenameScriptLinesPassAwkwardStemsUnchanged) {
  // The save-rename script quotes each stem in double quotes and escapes
  // '"', '\', '$' and '`' with a backslash; the stems must arrive intact.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Super Game (U)", "Super Game (E) [!]"},
      {"it's \"quoted\"", "dollar $HOME and `cmd`"},
      {"back\\slash", "caf\xc3\xa9 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0"},
      {"raw \xff\xfe bytes", "plain"},
  };
  // Mirrors the script's quoting: a backslash before each of the four characters that stay special
  // inside double quotes.
  auto escape = [](const std::string& stem) {
    std::string out;
    for (char c : stem) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
      out += c;
    }
    return out;
  };
  for (const auto& c : cases) {
    scratch s;
    s.make(c.first + ".smc", "rom");
    s.make(c.first + ".srm", "save");
    s.make(c.first + "x.srm", "not this one");
    std::string script = "#/bin/sh\n" + shell_quote(STEMSWAP_BIN) + " \"" + escape(c.first) + ".\" \"" +
                         escape(c.second) + ".\"\n";
    write_file(s.tmp.file("saveren.bat"), bytes(script));
    s.status = run_shell("cd " + shell_quote(s.work) + " && sh " + shell_quote(s.tmp.file("saveren.bat")) +
                         " >" + shell_quote(s.out));
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(entries(s.work),
              (std::set<std::string>{c.second + ".smc", c.second + ".srm", c.first + "x.srm"}))
        << c.first;
    EXPECT_EQ(text_of(s.path(c.second + ".srm")), "save");
    EXPECT_EQ(sorted_lines(text_of(s.out)),
              (std::vector<std::string>{"Renamed '" + c.first + ".smc' to '" + c.second + ".smc'.",
                                        "Renamed '" + c.first + ".srm' to '" + c.second + ".srm'."}));
  }
}

TEST(Stemswap, WrongArgumentCountPrintsUsageAndRenamesNothing) {
  // Zero, one and three arguments each print the usage and exit 0 without touching the folder.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"game."}, {"game.", "new.", "extra"}}) {
    scratch s;
    s.make("game.smc");
    EXPECT_EQ(s.run(args), usage_text);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(entries(s.work), std::set<std::string>{"game.smc"});
  }
}

TEST(Stemswap, MissingDirectoryRenamesNothingAndExitsZero) {
  scratch s;
  s.make("abc1");
  // opendir on the missing nodir fails before any rename, and the message ends with strerror's
  // text, so only its start is checked.
  std::string out = s.run({"nodir/abc", "xyz"});
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(out.find("Could not open directory 'nodir'"), std::string::npos) << out;
  EXPECT_EQ(entries(s.work), std::set<std::string>{"abc1"});
}

TEST(Stemswap, EmptyOldBaseRenamesNothing) {
  scratch s;
  s.make(".hidden");
  s.make("game.srm");
  // An empty first argument stops before dirname, so neither .hidden nor game.srm is renamed.
  std::string out = s.run({"", "x"});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(out, "Nothing renamed: the old path base is empty.\n");
  EXPECT_EQ(entries(s.work), (std::set<std::string>{".hidden", "game.srm"}));
}

// Runs as an unprivileged user, since root may rename and list anything.
TEST(Stemswap, FailedRenameIsReportedAndTheRunGoesOn) {
  scratch s;
  mkdir(s.path("locked").c_str(), 0755);
  s.make("locked/game.srm", "save");
  s.make("game.srm", "save here");
  // With work open to all, the setpriv user can create new.srm there, so the rename can only fail
  // at locked, where that user may not remove the entry.
  chmod(s.work.c_str(), 0777);
  // The prefix runs the binary under other user and group ids with supplementary groups dropped;
  // the shell sets up the redirects before that, as the test's own user.
  std::string out = s.run({"locked/game.", "new."}, "setpriv --reuid=65534 --regid=65534 --clear-groups ");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(out, "Error renaming 'locked/game.srm' to 'new.srm'.\n");
  EXPECT_EQ(text_of(s.path("locked/game.srm")), "save");
  EXPECT_FALSE(file_exists(s.path("new.srm")));

  // After this, listing locked fails for the setpriv user, so the second run stops at opendir and
  // reports the directory.
  chmod(s.path("locked").c_str(), 0300);  // searchable but not listable
  out = s.run({"locked/game.", "new."}, "setpriv --reuid=65534 --regid=65534 --clear-groups ");
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(out.find("Could not open directory 'locked'"), std::string::npos) << out;
  EXPECT_EQ(text_of(s.path("locked/game.srm")), "save");
}

}  // namespace
