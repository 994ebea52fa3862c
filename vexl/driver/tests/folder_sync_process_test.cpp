// A new name lasts only once its folder is synced. When that sync fails (an
// I/O error), the write has failed: the run says so and keeps the old name,
// or the source on another file system, so that a crash can never leave
// neither. Through the real vexl program, with each sync of a run made to
// fail in turn, for changes of container and for moves into a tree on
// another file system.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/other_file_system.h"
#include "tests/support/temp_dir.h"
#include "vexl/driver/tests/program_files.h"
#include "vexl/driver/tests/program_run.h"
#include "vexl/driver/tests/strace_kill.h"

using program_test::files_under;
using program_test::known_file;
using program_test::pinball;
using program_test::run_vexl_in;
using vexl_test::bytes;
using vexl_test::other_file_system;
using vexl_test::read_file;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

struct sync_case {
  const char* what;
  std::string options;  // the sort root, where there is one, is "<tree>/s"
  bool tree_elsewhere;  // sorting into another file system
};

const sync_case sync_cases[] = {
    {"a new extension", "-savetype zip -renext", false},
    {"the database name", "-rename -savetype zrk", false},
    {"a move across", "-sort region -sortdir <tree>/s", true},
    {"a conversion sorted across", "-sort region -savetype gzip -rename -sortdir <tree>/s", true},
};

std::string with_tree(std::string options, const std::string& tree) {
  const std::size_t at = options.find("<tree>");
  if (at != std::string::npos) options.replace(at, 6, vexl_test::shell_quote(tree));
  return options;
}

// The folder or file each fsync of a traced run was given, in order.
std::vector<std::string> synced_paths(const std::string& log) {
  std::ifstream in(log);
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("fsync(", 0) != 0) continue;
    const std::size_t open = line.find('<'), close = line.find(">)");
    paths.push_back(open != std::string::npos && close != std::string::npos ? line.substr(open + 1, close - open - 1)
                                                                             : std::string());
  }
  return paths;
}

TEST(FolderSync, AFailedSyncKeepsTheOldNameAndIsReportedAsAFailure) {
  if (!program_test::have_strace()) GTEST_SKIP() << "strace is not installed (build.sh installs it)";
  const bytes image = known_file(pinball);
  for (const sync_case& c : sync_cases) {
    SCOPED_TRACE(c.what);
    temp_dir trace_dir;
    const std::string log = trace_dir.file("log");
    std::vector<std::string> synced;
    {
      // The syncs of a run that succeeds, to fail one at a time below.
      temp_dir dir;
      other_file_system other{dir.path()};
      if (c.tree_elsewhere && !other.available()) GTEST_SKIP() << other.why_not();
      const std::string tree = c.tree_elsewhere ? other.path() : dir.file("t");
      write_file(dir.file("p.smc"), image);
      const auto r =
          run_vexl_in(dir.path(), with_tree(c.options, tree) + " p.smc", program_test::traced_into(log, "fsync"));
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_FALSE(vexl_test::file_exists(dir.file("p.smc"))) << r.err;
      synced = synced_paths(log);
      // The new file's data, and the folder that gives it its name, at least.
      ASSERT_GE(synced.size(), 2u);
    }
    for (std::size_t n = 1; n <= synced.size(); ++n) {
      SCOPED_TRACE("fsync #" + std::to_string(n) + " of " + synced[n - 1] + " fails");
      temp_dir dir;
      other_file_system other{dir.path()};
      const std::string tree = c.tree_elsewhere ? other.path() : dir.file("t");
      write_file(dir.file("p.smc"), image);
      const auto r = run_vexl_in(dir.path(), with_tree(c.options, tree) + " p.smc",
                                 program_test::failing_at("fsync", static_cast<int>(n), "EIO"));

      // The old file stays whole, and is the only copy.
      EXPECT_TRUE(vexl_test::file_exists(dir.file("p.smc"))) << r.err;
      if (vexl_test::file_exists(dir.file("p.smc"))) {
        EXPECT_EQ(read_file(dir.file("p.smc")), image) << r.err;
      }
      std::set<std::string> left = files_under(dir.path());
      if (c.tree_elsewhere) {
        const std::set<std::string> in_tree = files_under(tree);
        left.insert(in_tree.begin(), in_tree.end());
      }
      EXPECT_EQ(left, std::set<std::string>{"p.smc"}) << r.err;

      // A failure is said, and no success.
      EXPECT_EQ(r.err.find("Renamed"), std::string::npos) << r.err;
      if (c.tree_elsewhere) {
        // The sort tree cannot take the file: the run stops, as for a
        // failed move or a level that cannot be made.
        EXPECT_EQ(r.status, 2) << r.err;
        const bool said = r.err.find("Error moving p.smc to ") != std::string::npos ||
                          r.err.find("Not able to create ") != std::string::npos;
        EXPECT_TRUE(said) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Error in updating p.smc\n"), std::string::npos) << r.err;
      }
    }
  }
}

// When even the new name cannot be removed again (the file system has gone
// read-only after the error), the run still reports a failed write, not a
// taken name, keeps the old file, and the next run settles the two.
TEST(FolderSync, ANewNameThatCannotBeTakenBackIsStillAFailedWrite) {
  if (!program_test::have_strace()) GTEST_SKIP() << "strace is not installed (build.sh installs it)";
  temp_dir dir;
  const bytes image = known_file(pinball);
  write_file(dir.file("p.smc"), image);
  // The second sync is the folder's, after the new name was given.
  const std::string sync_and_unlink_fail = program_test::without_leak_check +
                                           " strace -o /dev/null -e trace=fsync,unlink -e signal=none"
                                           " -e inject=fsync:error=EIO:when=2 -e inject=unlink:error=EROFS:when=1";
  auto r = run_vexl_in(dir.path(), "-savetype zip -renext p.smc", sync_and_unlink_fail);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, program_test::err_with("Error in updating p.smc\n"));
  EXPECT_EQ(read_file(dir.file("p.smc")), image);
  EXPECT_EQ(program_test::image_in(dir.file("p.ZIP")), image);

  r = run_vexl_in(dir.path(), "-savetype zip -renext p.smc");
  EXPECT_EQ(r.err, program_test::err_with("Removed p.smc, its image is already in p.ZIP\n"));
  EXPECT_EQ(files_under(dir.path()), std::set<std::string>{"p.ZIP"});
}

// A folder its user may write in but not read cannot be opened to sync it:
// a new name there cannot be made to last, so it is no success either.
TEST(FolderSync, AFolderThatCannotBeOpenedForItsSyncKeepsTheOldName) {
  if (!program_test::is_root()) GTEST_SKIP() << "needs root to run the program as another user";
  temp_dir dir;
  const std::string work = dir.file("w");
  program_test::sh("mkdir " + vexl_test::shell_quote(work));
  const bytes image = known_file(pinball);
  write_file(work + "/p.smc", image);
  chmod((work + "/p.smc").c_str(), 0666);
  chmod(work.c_str(), 0333);
  const auto r = run_vexl_in(work, "-savetype zip -renext p.smc", program_test::as_nobody);
  chmod(work.c_str(), 0755);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, program_test::err_with("Error in updating p.smc\n"));
  EXPECT_EQ(files_under(work), std::set<std::string>{"p.smc"});
  EXPECT_EQ(read_file(work + "/p.smc"), image);
}

// A level of the tree is synced into the folder above it before a move
// that removes its source (here a conversion); one whose sync fails is a
// level that could not be made. A rename within one file system removes
// nothing and syncs no level.
TEST(FolderSync, ALevelWhoseNameCannotBeSyncedIsALevelNotMade) {
  if (!program_test::have_strace()) GTEST_SKIP() << "strace is not installed (build.sh installs it)";
  temp_dir made;
  // Messages and traces name folders as the system resolves them.
  const std::string here = std::filesystem::canonical(made.path()).string();
  const bytes image = known_file(pinball);
  write_file(here + "/p.smc", image);
  // The first sync makes the root's name last, the second the level's.
  const auto r = run_vexl_in(here, "-sort region -savetype zip -rename -sortdir s p.smc",
                             program_test::failing_at("fsync", 2, "EIO"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, program_test::banner + "Not able to create directory '" + here +
                       "/s/USA' for sorting.\nDirectory creation failed with error #5.\n");
  EXPECT_EQ(files_under(here), std::set<std::string>{"p.smc"});
  EXPECT_EQ(read_file(here + "/p.smc"), image);

  // The root's own: nothing is left to get in the way of the next run.
  const auto root = run_vexl_in(here, "-sort region -sortdir r p.smc", program_test::failing_at("fsync", 1, "EIO"));
  EXPECT_EQ(root.status, 2);
  EXPECT_EQ(root.err, program_test::banner + "Not able to create " + here + "/r for sorting.\n");
  EXPECT_FALSE(std::filesystem::exists(here + "/r"));

  temp_dir trace;
  const auto moved = run_vexl_in(here, "-sort region -sortdir m p.smc",
                                 program_test::traced_into(trace.file("log"), "fsync"));
  EXPECT_EQ(moved.status, 0);
  EXPECT_EQ(files_under(here + "/m"), std::set<std::string>{"USA/" + program_test::pinball_name + ".SMC"});
  EXPECT_EQ(synced_paths(trace.file("log")), std::vector<std::string>{here}) << "only the root's name";
}

}  // namespace
