/*
 * Tests the path helpers against a real temporary directory: splitting a path at its last slash,
 * creating directories, naming the current directory, resolving links and dots, and turning
 * backslashes into slashes. current_dir and real_path return char arrays that the caller owns and
 * frees with delete[]. in_directory moves the process's current directory for one scope and moves
 * it back when the scope ends. It is declared after the temp_dir, so it is destroyed first.
 */
#include "vexl/digest/path_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

TEST(BaseName, TakesThePartAfterTheLastSlash) {
  EXPECT_STREQ(base_name("a/b/c.smc"), "c.smc");
  EXPECT_STREQ(base_name("c.smc"), "c.smc");
  EXPECT_STREQ(base_name("a/b/"), "");
  EXPECT_STREQ(base_name("/c.smc"), "c.smc");
  // A null path yields null rather than an empty text.
  EXPECT_EQ(base_name(nullptr), nullptr);
  const char* path = "x/y.sfc";
  EXPECT_EQ(base_name(path), path + 2);  // points into the same text
}

TEST(DirName, KeepsEverythingUpToTheLastSlash) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {{"a/b/c.smc", "a/b/"}, {"c.smc", ""}, {"/c.smc", "/"}, {"a//b", "a//"}, {"", ""}, {"a/b/", "a/b/"}};
  for (const auto& c : cases) {
    char out[32];
    // Filling with 'X' first makes a missing terminator or a stale byte show up in the comparison.
    std::memset(out, 'X', sizeof out);
    dir_name(out, c.path);
    EXPECT_STREQ(out, c.expected) << c.path;
  }
  char out[4] = "zzz";
  // A null path still writes an empty text into out.
  dir_name(out, nullptr);
  EXPECT_STREQ(out, "");
}

TEST(MakeDirIfMissing, CreatesOrAcceptsADirectoryButNotAFile) {
  vexl_test::temp_dir dir;
  EXPECT_TRUE(make_dir_if_missing(dir.path().c_str()));
  const std::string fresh = dir.file("new");
  EXPECT_TRUE(make_dir_if_missing(fresh.c_str()));
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  vexl_test::write_file(dir.file("plain"), {1, 2, 3});
  EXPECT_FALSE(make_dir_if_missing(dir.file("plain").c_str()));
  EXPECT_FALSE(make_dir_if_missing(dir.file("no/parent").c_str()));

  // Whether this very call made it.
  bool made = true;
  EXPECT_TRUE(make_dir_if_missing(fresh.c_str(), &made));
  // An existing directory succeeds, but made reports false.
  EXPECT_FALSE(made);
  EXPECT_TRUE(make_dir_if_missing(dir.file("newer").c_str(), &made));
  EXPECT_TRUE(made);
  EXPECT_FALSE(make_dir_if_missing(dir.file("no/parent").c_str(), &made));
  // On failure made is set to false, not left at the true it held before.
  EXPECT_FALSE(made);
}

// Runs a test body in another current directory and comes back.
class in_directory {
 public:
  // The starting directory is held open as a descriptor before chdir, so the destructor returns
  // through fchdir by descriptor rather than by a path.
  explicit in_directory(const std::string& path) : home_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << path;
  }
  ~in_directory() {
    if (fchdir(home_) != 0) ADD_FAILURE() << "cannot return";
    close(home_);
  }

 private:
  int home_;
};

TEST(CurrentDir, NamesTheCurrentDirectoryEvenWhenItsPathIsLong) {
  vexl_test::temp_dir dir;
  {
    in_directory here(dir.path());
    char* cwd = current_dir();
    // The result is compared with the resolved path, because the temp directory's name may pass
    // through a symbolic link.
    char* expected = real_path(dir.path().c_str());
    EXPECT_STREQ(cwd, expected);
    delete[] cwd;
    delete[] expected;
  }
  // A path of about 6000 characters makes the first 4096-character buffer
  // too small twice.
  std::string deep = dir.path();
  {
    in_directory here(dir.path());
    const std::string level(200, 'd');
    // Thirty levels of 200 characters, each with its slash, add about 6030 characters below the
    // temp directory.
    for (int i = 0; i < 30; ++i) {
      ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
      ASSERT_EQ(chdir(level.c_str()), 0);
      deep += "/" + level;
    }
    char* cwd = current_dir();
    EXPECT_GT(std::strlen(cwd), 6000u);
    char* root = real_path(dir.path().c_str());
    // Only the temp root is resolved; the created levels are plain directories and are appended as
    // written.
    std::string expected = std::string(root) + deep.substr(dir.path().size());
    EXPECT_EQ(std::string(cwd), expected);
    delete[] cwd;
    delete[] root;
  }
}

TEST(CurrentDir, ThrowsWhenTheDirectoryIsGone) {
  vexl_test::temp_dir dir;
  const std::string gone = dir.file("gone");
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  // The descriptor taken on entry still leads back after the directory is removed.
  in_directory here(gone);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  // delete[] frees the result only if current_dir returns instead of throwing.
  EXPECT_THROW(delete[] current_dir(), std::system_error);
}

TEST(RealPath, ResolvesLinksAndDotsOrGivesNull) {
  vexl_test::temp_dir dir;
  char* root = real_path(dir.path().c_str());
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  vexl_test::write_file(dir.file("sub/rom.smc"), {0});
  ASSERT_EQ(symlink("sub", dir.file("link").c_str()), 0);
  char* resolved = real_path(dir.file("link/../sub/./rom.smc").c_str());
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(std::string(resolved), std::string(root) + "/sub/rom.smc");
  // A path that does not exist gives null.
  EXPECT_EQ(real_path(dir.file("missing").c_str()), nullptr);
  delete[] resolved;
  delete[] root;
}

TEST(ToForwardSlashes, TurnsBackslashesOnly) {
  char mixed[] = "a\\b\\c";
  to_forward_slashes(mixed);
  EXPECT_STREQ(mixed, "a/b/c");
  char plain[] = "a/b.smc";
  to_forward_slashes(plain);
  EXPECT_STREQ(plain, "a/b.smc");
}

}  // namespace
