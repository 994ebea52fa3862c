// -sort into a tree on another file system, where a move is a copy: the
// copy takes its name in the tree only once it is whole, so a run killed
// or refused in the middle leaves the source whole and at most one
// temporary file, and the next run completes the move. Through the real
// vexl program, for a plain move and for a change of container sorted
// across, which is written straight into the tree.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tests/support/other_file_system.h"
#include "tests/support/temp_dir.h"
#include "vexl/driver/tests/program_files.h"
#include "vexl/driver/tests/program_run.h"
#include "vexl/driver/tests/strace_kill.h"

using program_test::err_with;
using program_test::files_under;
using program_test::image_in;
using program_test::is_temporary;
using program_test::known_file;
using program_test::pinball;
using program_test::pinball_name;
using program_test::run_vexl_in;
using program_test::tree_of;
using program_test::zip_members;
using vexl_test::bytes;
using vexl_test::other_file_system;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

struct move_case {
  const char* what;
  std::string options;     // besides -sort and -sortdir
  std::string final_name;  // in the tree
  std::string member;      // the zip member it holds, or empty for a plain file
  std::string settled;     // options of a run over everything that should change nothing
};

const move_case move_cases[] = {
    {"a plain move", "", "USA/" + pinball_name + ".SMC", "", "-r -rename"},
    {"a change of container", "-savetype zip -rename", "USA/" + pinball_name + ".ZIP", pinball_name + ".SMC",
     "-r -rename -savetype zip"},
};

// The source folder and a folder on another file system for the trees.
struct across {
  temp_dir dir;
  std::string source = dir.file("roms");
  other_file_system other{dir.path()};
  const bytes image = known_file(pinball);

  across() {
    std::filesystem::create_directory(source);
    write_file(source + "/game.smc", image);
    chmod((source + "/game.smc").c_str(), 0640);
  }
  std::string tree(const std::string& root) const { return other.path() + "/" + root; }
  std::string sort_options(const move_case& c, const std::string& root) const {
    return "-sort region -sortdir " + shell_quote(tree(root)) + " " + c.options + " game.smc";
  }
};

// Files under root, each temporary name counted apart.
std::set<std::string> finished_files(const std::string& root, std::size_t& temporaries) {
  std::set<std::string> names;
  temporaries = 0;
  for (const std::string& name : files_under(root)) {
    if (is_temporary(name))
      ++temporaries;
    else
      names.insert(name);
  }
  return names;
}

TEST(SortAcross, MovesWholeWithItsModeBits) {
  for (const move_case& c : move_cases) {
    SCOPED_TRACE(c.what);
    across a;
    if (!a.other.available()) GTEST_SKIP() << a.other.why_not();
    const auto r = run_vexl_in(a.source, a.sort_options(c, "out"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(""));  // no message for a move
    EXPECT_EQ(files_under(a.source), std::set<std::string>{});
    EXPECT_EQ(files_under(a.tree("out")), std::set<std::string>{c.final_name});
    const std::string moved = a.tree("out") + "/" + c.final_name;
    EXPECT_EQ(image_in(moved), a.image);
    if (!c.member.empty()) {
      EXPECT_EQ(zip_members(a.tree("out/USA"), c.final_name.substr(4)), c.member + "\n");
    }
    struct stat status;
    ASSERT_EQ(stat(moved.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
  }
}

// Killed at the copy's first write into the tree: the source stays whole,
// nothing has the final name and one temporary file at most is left. The next run completes the move, and a
// run after that finds nothing to do.
TEST(SortAcross, AKillDuringTheCopyLeavesTheSourceAndTheNextRunCompletes) {
  if (!program_test::have_strace()) GTEST_SKIP() << "strace is not installed (build.sh installs it)";
  for (const move_case& c : move_cases) {
    SCOPED_TRACE(c.what);
    across a;
    if (!a.other.available()) GTEST_SKIP() << a.other.why_not();
    // A first run, traced, finds the moment; its tree is left aside.
    const std::string log = a.dir.file("trace.log");
    run_vexl_in(a.source, a.sort_options(c, "probe"), program_test::traced_into(log, "write,pwrite64"));
    const auto first = program_test::first_call_into(log, std::filesystem::canonical(a.tree("probe")).string());
    ASSERT_FALSE(first.name.empty()) << "no write into the tree in " << program_test::text_of(log);
    write_file(a.source + "/game.smc", a.image);
    chmod((a.source + "/game.smc").c_str(), 0640);
    std::filesystem::remove_all(a.tree("probe"));

    auto r = run_vexl_in(a.source, a.sort_options(c, "out"), program_test::killed_at(first.name, first.number));
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(read_file(a.source + "/game.smc"), a.image);
    // One temporary at most, in the tree and beside the source together.
    std::size_t temporaries = 0, beside = 0;
    EXPECT_EQ(finished_files(a.tree("out"), temporaries), std::set<std::string>{});
    EXPECT_EQ(finished_files(a.source, beside), std::set<std::string>{"game.smc"});
    EXPECT_LE(temporaries + beside, 1u);

    // The sort root is new for every run.
    r = run_vexl_in(a.source, a.sort_options(c, "out2"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(""));
    EXPECT_EQ(finished_files(a.source, temporaries), std::set<std::string>{});
    EXPECT_EQ(files_under(a.tree("out2")), std::set<std::string>{c.final_name});
    EXPECT_EQ(image_in(a.tree("out2") + "/" + c.final_name), a.image);

    const auto before = tree_of(a.dir.path());
    r = run_vexl_in(a.dir.path(), c.settled + " roms " + shell_quote(a.other.path()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, err_with(""));
    EXPECT_EQ(tree_of(a.dir.path()), before);
  }
}

// A copy refused on the way (a file size limit with SIGXFSZ ignored, or a
// tree file system that is full) ends the run as any failed move does: the
// source whole, nothing in the tree, no temporary file anywhere.
TEST(SortAcross, ACopyThatCannotBeWrittenLeavesOnlyTheSource) {
  const std::string file_limit = "trap '' XFSZ; ulimit -f 16;";  // 8 KiB per file
  struct {
    const move_case& move;
    const char* how;
    bool full_tree;
    int status;
    std::string message;  // after the banner; "TARGET" stands for the final path
  } cases[] = {
      {move_cases[0], "file size limit", false, 2, "Error moving game.smc to TARGET\n"},
      // The change of container is written straight into the tree.
      {move_cases[1], "file size limit", false, 2, "Error moving game.smc to TARGET\n"},
      {move_cases[0], "full tree", true, 2, "Error moving game.smc to TARGET\n"},
      {move_cases[1], "full tree", true, 2, "Error moving game.smc to TARGET\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.move.what) + ", " + c.how);
    across a;
    if (!a.other.available()) GTEST_SKIP() << a.other.why_not();
    // A tree file system with room for its directories but not the image.
    std::unique_ptr<other_file_system> small;
    if (c.full_tree) {
      small = std::make_unique<other_file_system>(a.dir.path(), "16k");
      if (!small->sized()) GTEST_SKIP() << "the full tree needs a small tmpfs: " << small->why_not();
    }
    const std::string root = c.full_tree ? small->path() + "/out" : a.tree("out");
    const auto r = run_vexl_in(a.source, "-sort region -sortdir " + shell_quote(root) + " " + c.move.options +
                                             " game.smc", c.full_tree ? "" : file_limit);
    std::string message = c.message;
    const std::size_t at = message.find("TARGET");
    if (at != std::string::npos) message.replace(at, 6, root + "/" + c.move.final_name);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.status == 2 ? program_test::banner + message : err_with(message));
    EXPECT_EQ(files_under(a.source), std::set<std::string>{"game.smc"});
    EXPECT_EQ(read_file(a.source + "/game.smc"), a.image);
    EXPECT_EQ(files_under(root), std::set<std::string>{});
  }
}

}  // namespace
