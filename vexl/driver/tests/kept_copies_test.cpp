// The record of kept copies that duplicate deletion asks: a file is a
// duplicate only of another file that still keeps the image where it was
// recorded, never of itself under another name.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"
#include "vexl/driver/kept_copies.h"

using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// Each test takes records of its own: the record is process-wide.
TEST(KeptCopies, AFileIsNeverADuplicateOfItself) {
  constexpr std::uint32_t record = 4001;
  temp_dir dir;
  write_file(dir.file("kept.smc"), {1, 2, 3});
  write_file(dir.file("other.smc"), {1, 2, 3});
  ASSERT_EQ(link(dir.file("kept.smc").c_str(), dir.file("second name.smc").c_str()), 0);

  EXPECT_FALSE(another_copy_kept(record, dir.file("kept.smc")));  // nothing kept yet
  keep_copy(record, dir.file("kept.smc"));
  EXPECT_FALSE(another_copy_kept(record, dir.file("kept.smc")));
  EXPECT_FALSE(another_copy_kept(record, dir.file("second name.smc")));
  EXPECT_TRUE(another_copy_kept(record, dir.file("other.smc")));
  EXPECT_FALSE(another_copy_kept(record + 1, dir.file("other.smc")));  // another image
  EXPECT_FALSE(another_copy_kept(record, dir.file("missing.smc")));
}

// The third copy goes only while the kept one is still there; once it has
// left its name, or another file has that name, the next copy is the one
// kept.
TEST(KeptCopies, OnlyACopyStillInItsPlaceCounts) {
  constexpr std::uint32_t record = 4002;
  temp_dir dir;
  for (const char* name : {"a.smc", "b.smc", "c.smc"}) write_file(dir.file(name), {9});
  keep_copy(record, dir.file("a.smc"));
  keep_copy(record, dir.file("b.smc"));  // a is kept already
  EXPECT_TRUE(another_copy_kept(record, dir.file("b.smc")));

  ASSERT_EQ(std::rename(dir.file("a.smc").c_str(), dir.file("moved.smc").c_str()), 0);
  EXPECT_FALSE(another_copy_kept(record, dir.file("c.smc")));
  write_file(dir.file("a.smc"), {9});  // the name again, but another file
  EXPECT_FALSE(another_copy_kept(record, dir.file("c.smc")));
  keep_copy(record, dir.file("c.smc"));
  EXPECT_TRUE(another_copy_kept(record, dir.file("b.smc")));
  EXPECT_FALSE(another_copy_kept(record, dir.file("c.smc")));

  // A relative name is kept with the folder it was met in.
  constexpr std::uint32_t walked = 4003;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  keep_copy(walked, "b.smc");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_TRUE(another_copy_kept(walked, dir.file("c.smc")));
  EXPECT_FALSE(another_copy_kept(walked, dir.file("b.smc")));
}

}  // namespace
