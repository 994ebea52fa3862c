// -genset run as a user runs it, in a scratch current directory, with the
// files checked by the bzip2 tool and zlib's CRC-32.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "vexl/analysis/rom_database.h"

namespace {

using vexl_test::shell_quote;

const std::string banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";

struct run_result {
  int status;
  std::string out, err;
};

// Runs `vexl -genset` with `dir` as its current directory. limits are shell
// commands run before it (a file size limit), user a program that runs it
// (to switch users). Standard error goes through a pipe, which no file size
// limit stops.
run_result run_genset(const std::string& dir, const std::string& limits = "", const std::string& user = "") {
  vexl_test::temp_dir outputs;
  vexl_test::run_shell("{ (cd " + shell_quote(dir) + " && " + limits + " exec " + user + shell_quote(VEXL_PROGRAM) +
                       " -genset </dev/null) 2>&1 >" + outputs.file("out") + "; echo $? >" +
                       outputs.file("status") + "; } | cat >" + outputs.file("err"));
  const auto out = vexl_test::read_file(outputs.file("out")), err = vexl_test::read_file(outputs.file("err"));
  const auto status = vexl_test::read_file(outputs.file("status"));
  return {std::atoi(std::string(status.begin(), status.end()).c_str()), std::string(out.begin(), out.end()),
          std::string(err.begin(), err.end())};
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string name_of(std::uint32_t key) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X.BZ2", static_cast<unsigned>(key));
  return text;
}

// File names of the records in slots 1..last, in slot order.
std::vector<std::string> names_up_to(std::uint32_t last) {
  std::vector<std::string> names;
  for (std::uint32_t slot = 1; slot <= last; ++slot) names.push_back(name_of(rom_db[slot].crc32));
  return names;
}

TEST(TestSetProgram, WritesOneBzip2FilePerRecordWhoseCrcIsItsName) {
  vexl_test::temp_dir dir;
  // A stale file of a generated name is replaced; other files stay.
  const std::string first = name_of(rom_db[1].crc32);
  vexl_test::write_file(dir.file(first), {'o', 'l', 'd'});
  vexl_test::write_file(dir.file("keep.txt"), {'k'});

  const auto r = run_genset(dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, banner);

  auto names = names_up_to(rom_db_count - 1);
  ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));  // slot order is name order
  auto expected = names;
  expected.push_back("keep.txt");
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(entries(dir.path()), expected);
  EXPECT_EQ(vexl_test::read_file(dir.file("keep.txt")), std::vector<unsigned char>{'k'});

  // One bzip2 run over all files in name order; each must give exactly one
  // 32 KB image.
  FILE* pipe = popen(("cd " + shell_quote(dir.path()) + " && LC_ALL=C bzip2 -dc -- *.BZ2").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<unsigned char> image(32768);
  for (const auto& name : names) {
    ASSERT_EQ(std::fread(image.data(), 1, image.size(), pipe), image.size()) << name;
    const std::uint32_t key = static_cast<std::uint32_t>(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16));
    ASSERT_EQ(static_cast<std::uint32_t>(crc32(0L, image.data(), 32768)), key) << name;
    ASSERT_TRUE(std::all_of(image.begin(), image.begin() + 32764, [](unsigned char b) { return b == 0; })) << name;
  }
  EXPECT_EQ(std::fgetc(pipe), EOF) << "more data than one image per file";
  EXPECT_EQ(pclose(pipe), 0);
}

// One line per file that could not be written, so that a partial set
// never passes for a whole one.
std::string failure_lines(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) lines += "Error in creating " + name + "\n";
  return lines;
}

TEST(TestSetProgram, AFileThatCannotBeWrittenIsNamedAndTheOthersAreWritten) {
  vexl_test::temp_dir dir;
  // A directory in the way of the tenth file.
  const std::string blocked = name_of(rom_db[10].crc32);
  ASSERT_EQ(mkdir(dir.file(blocked).c_str(), 0755), 0);

  const auto r = run_genset(dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, banner + failure_lines({blocked}));
  EXPECT_EQ(entries(dir.path()), names_up_to(rom_db_count - 1));  // no scratch files
  EXPECT_TRUE(entries(dir.file(blocked)).empty());
}

// A disk that takes no more bytes: every file is named, none is left
// behind, not even a scratch file.
TEST(TestSetProgram, AFullDiskNamesEveryFileAndFails) {
  vexl_test::temp_dir dir;
  const auto r = run_genset(dir.path(), "trap '' XFSZ; ulimit -f 0;");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err == banner + failure_lines(names_up_to(rom_db_count - 1))) << r.err.substr(0, 300);
  EXPECT_TRUE(entries(dir.path()).empty());
}

// Root may write anywhere, so the unwritable directory needs another user.
TEST(TestSetProgram, UnwritableDirectoryGetsNothingAndTheRunFails) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (vexl_test::run_shell(nobody + "test -x " + shell_quote(VEXL_PROGRAM)) != 0)
    GTEST_SKIP() << "the program is not reachable by the unprivileged user";
  vexl_test::temp_dir dir;  // owned by root, mode 0755
  const auto r = run_genset(dir.path(), "", nobody);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err == banner + failure_lines(names_up_to(rom_db_count - 1))) << r.err.substr(0, 300);
  EXPECT_TRUE(entries(dir.path()).empty());
}

}  // namespace
