// File actions and the seen-file set. Tests of rights run the action as an
// unprivileged user, since root may write anywhere.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/other_file_system.h"
#include "tests/support/temp_dir.h"
#include "vexl/files/file_actions.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/replacement_file.h"
#include "vexl/files/seen_files.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A directory tree for the unprivileged user: rw/ is theirs, ro/ is not
// writable for them.
struct rights_tree {
  temp_dir dir;
  std::string rw = dir.file("rw"), ro = dir.file("ro");
  rights_tree() {
    sh("mkdir " + shell_quote(rw) + " " + shell_quote(ro));
    give_to_nobody(rw);
    chmod(ro.c_str(), 0755);
  }
};

int as_nobody(const std::function<bool()>& action) {
  return in_child([&] { return action() ? 1 : 0; }, true);
}

TEST(DirWritable, TestsTheDirectoryPartOfThePath) {
  FILES_TEST_NEED_ROOT();
  rights_tree t;
  EXPECT_EQ(as_nobody([&] { return dir_writable(t.rw + "/x.smc"); }), 1);
  EXPECT_EQ(as_nobody([&] { return dir_writable(t.ro + "/x.smc"); }), 0);
  EXPECT_EQ(as_nobody([&] { return dir_writable(t.rw + "/"); }), 1);
  EXPECT_EQ(as_nobody([&] { return dir_writable(t.ro + "/"); }), 0);
  // A bare name tests the current directory.
  EXPECT_EQ(as_nobody([&] { return chdir(t.rw.c_str()) == 0 && dir_writable("x.smc"); }), 1);
  EXPECT_EQ(as_nobody([&] { return chdir(t.ro.c_str()) == 0 && dir_writable("x.smc"); }), 0);
}

TEST(RemoveIfDirWritable, TheDirectoryDecidesNotTheFile) {
  FILES_TEST_NEED_ROOT();
  rights_tree t;
  write_file(t.rw + "/locked.smc", {1, 2, 3});
  chmod((t.rw + "/locked.smc").c_str(), 0444);
  write_file(t.ro + "/open.smc", {1, 2, 3});
  give_to_nobody(t.ro + "/open.smc");
  chmod((t.ro + "/open.smc").c_str(), 0666);
  EXPECT_EQ(as_nobody([&] { return remove_if_dir_writable(t.rw + "/locked.smc"); }), 1);
  EXPECT_FALSE(file_exists(t.rw + "/locked.smc"));
  EXPECT_EQ(as_nobody([&] { return remove_if_dir_writable(t.ro + "/open.smc"); }), 0);
  EXPECT_TRUE(file_exists(t.ro + "/open.smc"));
  EXPECT_FALSE(remove_if_dir_writable(t.rw + "/missing.smc"));
}

TEST(RenameIfAbsent, NeverReplacesAnything) {
  temp_dir dir;
  write_file(dir.file("a"), {1});
  write_file(dir.file("b"), {2});
  EXPECT_FALSE(rename_if_absent(dir.file("a"), dir.file("b")));
  EXPECT_EQ(read_file(dir.file("a")), bytes{1});
  EXPECT_EQ(read_file(dir.file("b")), bytes{2});
  // A dangling link is something too.
  ASSERT_EQ(symlink("nowhere", dir.file("link").c_str()), 0);
  EXPECT_FALSE(rename_if_absent(dir.file("a"), dir.file("link")));
  EXPECT_TRUE(file_exists(dir.file("a")));
  EXPECT_TRUE(rename_if_absent(dir.file("a"), dir.file("c")));
  EXPECT_FALSE(file_exists(dir.file("a")));
  EXPECT_EQ(read_file(dir.file("c")), bytes{1});
  EXPECT_FALSE(rename_if_absent(dir.file("missing"), dir.file("d")));
}

TEST(MakeWritable, AddsOnlyTheOwnersWriteBit) {
  FILES_TEST_NEED_ROOT();
  rights_tree t;
  std::string f = t.rw + "/ro.smc";
  write_file(f, {1});
  give_to_nobody(f);
  chmod(f.c_str(), 0444);
  EXPECT_EQ(as_nobody([&] { return make_writable(f); }), 1);
  EXPECT_EQ(mode_of(f), 0644u);
  chmod(f.c_str(), 0604);
  EXPECT_EQ(as_nobody([&] { return make_writable(f); }), 1);
  EXPECT_EQ(mode_of(f), 0604u);
  // Someone else's file cannot be changed.
  std::string other = t.rw + "/root.smc";
  write_file(other, {1});
  chmod(other.c_str(), 0444);
  EXPECT_EQ(as_nobody([&] { return make_writable(other); }), 0);
  EXPECT_EQ(mode_of(other), 0444u);
  EXPECT_FALSE(make_writable(t.rw + "/missing"));
}

// Runs body in a child that a write past `limit` bytes kills, as a kill
// in the middle of a copy would; returns the signal that ended it, or 0.
int signal_ending_child(const std::function<void()>& body, long limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const struct rlimit no_core = {0, 0}, size = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0 || setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(250);
    try {
      body();
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The names in dir that are not the temporary names of unfinished writes,
// and how many of those there are.
std::vector<std::string> finished_entries(const std::string& dir, std::size_t& temporaries) {
  std::vector<std::string> names;
  temporaries = 0;
  for (const std::string& name : dir_entries(dir)) {
    if (is_temporary_name(name.c_str()))
      ++temporaries;
    else
      names.push_back(name);
  }
  return names;
}

TEST(CopyFile, CopiesEveryByteThroughTheLoadersBuffer) {
  loader_setup setup(1000);  // many rounds through a small buffer
  temp_dir dir;
  bytes data = make_image(123457, 1);
  write_file(dir.file("src"), data);
  copy_file(dir.file("src"), dir.file("dst"));
  EXPECT_EQ(read_file(dir.file("dst")), data);
  write_file(dir.file("empty"), {});
  copy_file(dir.file("empty"), dir.file("empty.copy"));
  EXPECT_TRUE(file_exists(dir.file("empty.copy")));
  EXPECT_TRUE(read_file(dir.file("empty.copy")).empty());
}

TEST(CopyFile, FailuresAndTheirCodes) {
  loader_setup setup;
  temp_dir dir;
  bytes data = make_image(5000, 2), other = make_image(100, 3);
  write_file(dir.file("src"), data);
  write_file(dir.file("dst"), other);
  EXPECT_EQ(error_code([&] { copy_file(dir.file("missing"), dir.file("x")); }), file_errors::cannot_open);
  EXPECT_EQ(error_code([&] { copy_file(dir.file("src"), dir.file("dst")); }), file_errors::copy_target_failed);
  EXPECT_EQ(read_file(dir.file("dst")), other);
  EXPECT_EQ(error_code([&] { copy_file(dir.file("src"), dir.file("no/dir/x")); }), file_errors::copy_target_failed);
  // A write that fails midway leaves no partial target behind.
  bytes big = make_image(400000, 4);
  write_file(dir.file("big"), big);
  EXPECT_EQ(error_in_child([&] { copy_file(dir.file("big"), dir.file("big.copy")); }, false, 100000),
            file_errors::copy_target_failed);
  EXPECT_FALSE(file_exists(dir.file("big.copy")));
  std::size_t temporaries = 0;
  finished_entries(dir.path(), temporaries);
  EXPECT_EQ(temporaries, 0u);
}

TEST(MoveFile, RenamesWithinAFileSystem) {
  temp_dir dir;
  bytes data = make_image(5000, 5);
  write_file(dir.file("a"), data);
  struct stat before;
  ASSERT_EQ(stat(dir.file("a").c_str(), &before), 0);
  bool asked_before_copy = false;
  move_file(dir.file("a"), dir.file("b"), [&] { asked_before_copy = true; });
  EXPECT_FALSE(asked_before_copy) << "a rename is no copy";
  struct stat after;
  ASSERT_EQ(stat(dir.file("b").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(file_exists(dir.file("a")));
}

TEST(MoveFile, NeverReplacesAnExistingTarget) {
  temp_dir dir;
  write_file(dir.file("a"), {1});
  write_file(dir.file("b"), {2});
  EXPECT_EQ(error_code([&] { move_file(dir.file("a"), dir.file("b")); }), file_errors::copy_target_failed);
  EXPECT_EQ(read_file(dir.file("a")), bytes{1});
  EXPECT_EQ(read_file(dir.file("b")), bytes{2});
  EXPECT_EQ(error_code([&] { move_file(dir.file("missing"), dir.file("c")); }), file_errors::cannot_open);
}

// Across file systems the copy goes through a temporary name in the target
// folder and gets the source's mode bits on its own descriptor, whatever
// the umask; only then does the source go.
TEST(MoveFile, AcrossFileSystemsCopiesKeepsTheModeAndRemovesTheSource) {
  loader_setup setup(4096);  // many writes for one copy
  temp_dir dir;
  vexl_test::other_file_system other(dir.path());
  if (!other.available()) GTEST_SKIP() << other.why_not();
  const bytes data = make_image(100000, 6);
  const mode_t old_mask = umask(077);
  for (const mode_t mode : {0604u, 0666u, 0755u, 0400u}) {
    SCOPED_TRACE(mode);
    const std::string name = "a" + std::to_string(mode);
    write_file(dir.file(name), data);
    chmod(dir.file(name).c_str(), mode);
    // Asked before the copy, while the source alone holds the data.
    bool asked_before_copy = false;
    move_file(dir.file(name), other.path() + "/" + name, [&] {
      asked_before_copy = file_exists(dir.file(name)) && !file_exists(other.path() + "/" + name);
    });
    EXPECT_TRUE(asked_before_copy);
    EXPECT_FALSE(file_exists(dir.file(name)));
    EXPECT_EQ(read_file(other.path() + "/" + name), data);
    EXPECT_EQ(mode_of(other.path() + "/" + name), mode);
  }
  umask(old_mask);
  std::size_t temporaries = 0;
  EXPECT_EQ(finished_entries(other.path(), temporaries).size(), 4u);
  EXPECT_EQ(temporaries, 0u);
}

// Whatever stops a copy, the source stays whole and nothing holds the
// target's name: a failed write leaves nothing, a kill at most a temporary
// file, and a name that is taken is never replaced.
TEST(MoveFile, AcrossFileSystemsACopyThatDoesNotFinishKeepsTheSource) {
  loader_setup setup(4096);
  temp_dir dir;
  vexl_test::other_file_system other(dir.path());
  if (!other.available()) GTEST_SKIP() << other.why_not();
  const bytes data = make_image(100000, 7);
  const std::string source = dir.file("b"), target = other.path() + "/b";
  write_file(source, data);
  std::size_t temporaries = 0;

  EXPECT_EQ(error_in_child([&] { move_file(source, target); }, false, 50000), file_errors::copy_target_failed);
  EXPECT_EQ(read_file(source), data);
  EXPECT_TRUE(finished_entries(other.path(), temporaries).empty());
  EXPECT_EQ(temporaries, 0u);

  EXPECT_EQ(signal_ending_child([&] { move_file(source, target); }, 50000), SIGXFSZ);
  EXPECT_EQ(read_file(source), data);
  EXPECT_TRUE(finished_entries(other.path(), temporaries).empty());
  EXPECT_EQ(temporaries, 1u);
  sh("rm -f " + shell_quote(other.path()) + "/.vexl-*.tmp");

  write_file(target, {9});
  EXPECT_EQ(error_code([&] { move_file(source, target); }), file_errors::copy_target_failed);
  EXPECT_EQ(read_file(source), data);
  EXPECT_EQ(read_file(target), bytes{9});
  EXPECT_EQ(finished_entries(other.path(), temporaries), std::vector<std::string>{"b"});
  EXPECT_EQ(temporaries, 0u);
}

TEST(MoveFile, ASourceThatCannotBeRemovedStaysBesideAWholeCopy) {
  FILES_TEST_NEED_ROOT();
  rights_tree t;
  bytes data = make_image(30000, 7);
  write_file(t.ro + "/a.smc", data);
  chmod((t.ro + "/a.smc").c_str(), 0644);
  // The rename is refused in the read-only directory, the copy succeeds,
  // the source cannot go.
  EXPECT_EQ(error_in_child([&] { move_file(t.ro + "/a.smc", t.rw + "/a.smc"); }, true), file_errors::source_not_removed);
  EXPECT_EQ(read_file(t.ro + "/a.smc"), data);
  EXPECT_EQ(read_file(t.rw + "/a.smc"), data);
  EXPECT_EQ(mode_of(t.rw + "/a.smc"), 0644u);
}

TEST(SeenBefore, OneFileIsSeenOnceWhateverItsName) {
  temp_dir dir;
  write_file(dir.file("a"), {1});
  write_file(dir.file("b"), {1});
  ASSERT_EQ(link(dir.file("a").c_str(), dir.file("hard").c_str()), 0);
  struct stat a, b, hard;
  ASSERT_EQ(stat(dir.file("a").c_str(), &a), 0);
  ASSERT_EQ(stat(dir.file("b").c_str(), &b), 0);
  ASSERT_EQ(stat(dir.file("hard").c_str(), &hard), 0);
  EXPECT_FALSE(seen_before(a));
  EXPECT_TRUE(seen_before(a));
  EXPECT_TRUE(seen_before(hard));
  EXPECT_FALSE(seen_before(b));
}

}  // namespace
