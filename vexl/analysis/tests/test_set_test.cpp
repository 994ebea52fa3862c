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

const char* const banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";

struct run_result {
  int status;
  std::string out, err;
};

// Runs `vexl -genset` with `dir` as its current directory; prefix goes in
// front of the program (to switch users).
run_result run_genset(const std::string& dir, const std::string& prefix = "") {
  vexl_test::temp_dir outputs;
  const int status = vexl_test::run_shell("cd " + shell_quote(dir) + " && " + prefix + shell_quote(VEXL_PROGRAM) +
                                          " -genset >" + outputs.file("out") + " 2>" + outputs.file("err") +
                                          " </dev/null");
  const auto out = vexl_test::read_file(outputs.file("out")), err = vexl_test::read_file(outputs.file("err"));
  return {status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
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

TEST(TestSetProgram, StopsQuietlyAtTheFirstFileItCannotWrite) {
  vexl_test::temp_dir dir;
  // A directory in the way of the tenth file.
  const std::string blocked = name_of(rom_db[10].crc32);
  ASSERT_EQ(mkdir(dir.file(blocked).c_str(), 0755), 0);

  const auto r = run_genset(dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, banner);
  auto expected = names_up_to(9);
  expected.push_back(blocked);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir.path()), expected);  // the nine before it, no scratch files
  EXPECT_TRUE(entries(dir.file(blocked)).empty());
}

// Root may write anywhere, so the unwritable directory needs another user.
TEST(TestSetProgram, UnwritableDirectoryGetsNothingAndTheRunStillSucceeds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  if (vexl_test::run_shell(nobody + "test -x " + shell_quote(VEXL_PROGRAM)) != 0)
    GTEST_SKIP() << "the program is not reachable by the unprivileged user";
  vexl_test::temp_dir dir;  // owned by root, mode 0755
  const auto r = run_genset(dir.path(), nobody);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, banner);
  EXPECT_TRUE(entries(dir.path()).empty());
}

}  // namespace
