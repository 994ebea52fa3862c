// The writer's commit that never replaces: the name is checked at the last
// step, so a file that took the name while the new one was written stays.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "vexl/files/replacement_file.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::read_file;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

TEST(ReplacementFile, ACommitOfANewFileNeverTakesATakenName) {
  temp_dir dir;
  const bytes data = make_image(3000, 1);
  {
    replacement_file out(dir.file("new"));
    out.write(data.data(), data.size());
    out.commit_new();
  }
  EXPECT_EQ(read_file(dir.file("new")), data);

  // The name is taken while the file is written.
  replacement_file late(dir.file("taken"));
  late.write(data.data(), data.size());
  write_file(dir.file("taken"), {7});
  EXPECT_EQ(error_code([&] { late.commit_new(); }), file_errors::write_failed);
  EXPECT_EQ(read_file(dir.file("taken")), bytes{7});
  EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"new", "taken"}));

  // A dangling link is a taken name too.
  ASSERT_EQ(symlink("nowhere", dir.file("link").c_str()), 0);
  replacement_file onto_link(dir.file("link"));
  onto_link.write(data.data(), data.size());
  EXPECT_EQ(error_code([&] { onto_link.commit_new(); }), file_errors::write_failed);
  EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"link", "new", "taken"}));

  // The ordinary commit replaces.
  replacement_file over(dir.file("taken"));
  over.write(data.data(), data.size());
  over.commit();
  EXPECT_EQ(read_file(dir.file("taken")), data);
}

}  // namespace
