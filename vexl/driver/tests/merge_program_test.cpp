// -merge through the vexl program: the part names it follows, the copier
// headers it drops, the bound of its buffer, and each message and exit
// status it ends with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace {

using vexl_test::bytes;
using vexl_test::file_exists;
using vexl_test::random_bytes;
using vexl_test::read_file;
using vexl_test::run_shell;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

// The program writes this to standard error before any merge message, and the tests compare err
// with it exactly, so a change to the banner text must be made here too.
const std::string banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";
// The merge buffer bound that the size tests probe: 0x600000 of ROM plus one 0x200-byte copier
// header, so 0x600200. big.1 is one byte past it. game.3 in the later-part test is buffer_size -
// 0x10000 + 1, one byte more than the 0x5F0200 left after two 0x8000 parts.
constexpr std::uint32_t buffer_size = 0x600000 + 0x200;

// status is whatever run_shell returns for the whole shell line, and out and err hold the
// program's standard output and standard error as text.
struct run_result {
  int status;
  std::string out, err;
};

// Runs vexl inside dir; prefix goes before it on the shell line (limits,
// another user).
run_result run_vexl(const temp_dir& dir, const std::string& arguments, const std::string& prefix = "") {
  // The capture files go in their own temporary folder so they never appear among the parts in
  // dir, where the ls checks below would count them as leftovers.
  temp_dir capture;
  // prefix and arguments are pasted unquoted so they can carry shell syntax (ulimit, trap,
  // setpriv) and several words. Standard input is /dev/null, so the program cannot sit waiting on
  // a terminal.
  const int status = run_shell("cd " + shell_quote(dir.path()) + " && " + prefix + " " + shell_quote(VEXL_PROGRAM) +
                               " " + arguments + " >" + capture.file("out") + " 2>" + capture.file("err") +
                               " </dev/null");
  const auto out = read_file(capture.file("out")), err = read_file(capture.file("err"));
  return {status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

// Joins the pieces in order; the tests use it to build the exact bytes a merged file must hold.
bytes concat(const std::vector<bytes>& pieces) {
  bytes all;
  for (const bytes& p : pieces) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Puts 0x200 random bytes in front of body as a copier header. The tests pass a seed different
// from the body's, so the header cannot match body bytes.
bytes with_header(const bytes& body, std::uint32_t seed) { return concat({random_bytes(0x200, seed), body}); }

TEST(MergeProgram, NumberedPartsLoseTheirCopierHeaders) {
  temp_dir dir;
  const bytes first = random_bytes(0x200000, 1), second = random_bytes(0x200000, 2);
  write_file(dir.file("game.1"), with_header(first, 3));
  write_file(dir.file("game.2"), with_header(second, 4));
  const run_result r = run_vexl(dir, "-merge game.1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Merge Completed.\n");
  EXPECT_EQ(r.err, banner);
  EXPECT_TRUE(read_file(dir.file("game.SFC")) == concat({first, second}));
}

// Covers lowercase letters, uppercase letters and digits in a subfolder. The merged name keeps the
// part's folder and stem.
TEST(MergeProgram, LetteredPartsAreReadInOrderUntilOneIsMissing) {
  struct case_ {
    std::vector<const char*> parts;
    const char* argument;
    const char* merged;
  };
  const case_ cases[] = {
      {{"game.a", "game.b"}, "game.a", "game.SFC"},
      {{"game.A", "game.B", "game.C"}, "game.A", "game.SFC"},
      {{"sub/rom.1", "sub/rom.2", "sub/rom.3"}, "sub/rom.1", "sub/rom.SFC"},
  };
  for (const case_& c : cases) {
    temp_dir dir;
    // The subfolder is made in every case, though only the third uses it.
    run_shell("mkdir " + shell_quote(dir.file("sub")));
    std::vector<bytes> bodies;
    std::uint32_t seed = 10;
    for (const char* part : c.parts) {
      // Sizes that are no header case: kept whole.
      bodies.push_back(random_bytes(0x8000 + 1000 * seed, seed));
      write_file(dir.file(part), bodies.back());
      ++seed;
    }
    // After the gap: never read.
    write_file(dir.file(std::string(c.argument).substr(0, std::string(c.argument).size() - 1) + "z"), bytes(10, 1));
    const run_result r = run_vexl(dir, std::string("-merge ") + c.argument);
    EXPECT_EQ(r.status, 0) << c.argument;
    EXPECT_EQ(r.out, "Merge Completed.\n") << c.argument;
    EXPECT_TRUE(read_file(dir.file(c.merged)) == concat(bodies)) << c.argument;
  }
}

// game.1 takes 0x400000, leaving 0x200200 in the buffer. game.2 with its header is exactly
// 0x200200. Once the header is dropped, 0x200 remain, and the 0x100-byte game.3 fits in them.
TEST(MergeProgram, APartThatJustFitsIsTaken) {
  temp_dir dir;
  const bytes first = random_bytes(0x400000, 1);
  write_file(dir.file("game.1"), first);
  // 2 MB behind a copier header, which leaves room for the next part.
  const bytes second = random_bytes(0x200000, 2);
  write_file(dir.file("game.2"), with_header(second, 4));
  write_file(dir.file("game.3"), random_bytes(0x100, 3));
  EXPECT_EQ(run_vexl(dir, "-merge game.1").status, 0);
  // The expected bytes are made again from seed 3, which relies on random_bytes giving the same
  // bytes for the same seed.
  EXPECT_TRUE(read_file(dir.file("game.SFC")) == concat({first, second, random_bytes(0x100, 3)}));
}

// Only a part that is not there ends the sequence. A later part that is
// there but cannot be used fails the merge: its name is printed, the status
// is not 0, and no merged file is written (one already there stays).
TEST(MergeProgram, ALaterPartThatCannotBeUsedFailsTheWholeMerge) {
  // Runs the program as user and group 65534 with supplementary groups cleared, so the 0600 game.3
  // written by the test is closed to it.
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  struct case_ {
    const char* what;
    // A plain function pointer, so the lambdas must not capture. An ASSERT inside one returns only
    // from the lambda, not from the test.
    void (*plant)(const temp_dir&);  // puts game.3 in place
    const char* prefix;
    const char* out;
    int status;
  };
  // Each case fails with both its message and its status. Too large is status 5, and the three
  // kinds of part that cannot be opened are status 2.
  const case_ cases[] = {
      {"too large for what is left",
       [](const temp_dir& d) { write_file(d.file("game.3"), random_bytes(buffer_size - 0x10000 + 1, 3)); }, "",
       "game.3 is too large to be part of a split ROM.\n", 5},
      {"a directory", [](const temp_dir& d) { ASSERT_EQ(mkdir(d.file("game.3").c_str(), 0755), 0); }, "",
       "game.3 could not be opened.\n", 2},
      {"a link to nothing", [](const temp_dir& d) { ASSERT_EQ(symlink("gone", d.file("game.3").c_str()), 0); }, "",
       "game.3 could not be opened.\n", 2},
      {"not readable by the user",
       [](const temp_dir& d) {
         write_file(d.file("game.3"), random_bytes(0x8000, 3));
         ASSERT_EQ(chmod(d.file("game.3").c_str(), 0600), 0);
       },
       nobody.c_str(), "game.3 could not be opened.\n", 2},
  };
  for (const case_& c : cases) {
    temp_dir dir;
    // The user must reach and write the folder, and read the first parts.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    write_file(dir.file("game.1"), random_bytes(0x8000, 1));
    write_file(dir.file("game.2"), random_bytes(0x8000, 2));
    // game.4 exists so that a merge which skipped the broken game.3 and went on would show up in
    // the output.
    write_file(dir.file("game.4"), random_bytes(0x8000, 4));
    const bytes old = random_bytes(0x1000, 9);
    // This earlier merged file must come through each failing run byte for byte.
    write_file(dir.file("game.SFC"), old);
    c.plant(dir);
    const run_result r = run_vexl(dir, "-merge game.1", c.prefix);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, banner) << c.what;
    EXPECT_TRUE(read_file(dir.file("game.SFC")) == old) << c.what;
    // ls -A also lists dot files. grep -v -x drops the five expected names, and test -z passes
    // only when nothing is left, so any stray temporary file fails the check.
    EXPECT_EQ(run_shell("test -z \"$(ls -A " + shell_quote(dir.path()) +
                        " | grep -v -x -e game.1 -e game.2 -e game.3 -e game.4 -e game.SFC)\""),
              0)
        << c.what << ": a temporary file was left behind";

    // Without a merged file before, none is made.
    ASSERT_EQ(unlink(dir.file("game.SFC").c_str()), 0);
    // The same case runs again with no merged file already present, and the run must not create
    // one.
    EXPECT_EQ(run_vexl(dir, "-merge game.1", c.prefix).status, c.status) << c.what;
    EXPECT_FALSE(file_exists(dir.file("game.SFC"))) << c.what;
  }
}

TEST(MergeProgram, AnExistingMergedFileIsReplaced) {
  temp_dir dir;
  const bytes part = random_bytes(0x10000, 1);
  write_file(dir.file("game.1"), part);
  // The old file, at 0x300000 bytes, is larger than the new 0x10000 one. Any tail of it left
  // behind would make the exact comparison fail.
  write_file(dir.file("game.SFC"), random_bytes(0x300000, 2));
  EXPECT_EQ(run_vexl(dir, "-merge game.1").out, "Merge Completed.\n");
  EXPECT_TRUE(read_file(dir.file("game.SFC")) == part);
}

// One refused call: the words after the program name, the exact standard output, and the exit
// status.
struct failure_case {
  const char* what;
  const char* arguments;
  const char* out;
  int status;
};

TEST(MergeProgram, EachFailureHasItsMessageAndStatus) {
  // The statuses follow the kind of failure: 3 when no name is given, 5 for a name or size the
  // merge rejects, and 2 when a file cannot be opened or written.
  const failure_case cases[] = {
      {"no name", "-merge",
       "Please enter the name of the ROM you want to merge.\n"
       "The first file should end in .1 or .a\n"
       "Each additional file should end in the next character,\n"
       "for example if the previous file ended with .B, the next\n"
       "should end in .C\n",
       3},
      {"not a first part", "-merge game.2",
       "game.2 is not a properly formated name for merging.\n"
       "The filename should end in .1 or .a for merge to work correctly.\n",
       5},
      {"too short a name", "-merge .1",
       ".1 is not a properly formated name for merging.\n"
       "The filename should end in .1 or .a for merge to work correctly.\n",
       5},
      {"first part missing", "-merge none.1", "none.1 could not be opened.\n", 2},
      {"first part a directory", "-merge folder.a", "folder.a could not be opened.\n", 2},
      {"first part too large", "-merge big.1", "big.1 is too large to be part of a split ROM.\n", 5},
      {"merged name is a directory", "-merge taken.1", "The merged file could not be written.\n", 2},
  };
  // All cases share one folder. game.2 exists, so its refusal comes from its name alone and not
  // from a missing file.
  temp_dir dir;
  write_file(dir.file("game.1"), bytes(0x8000, 1));
  write_file(dir.file("game.2"), bytes(0x8000, 2));
  ASSERT_EQ(mkdir(dir.file("folder.a").c_str(), 0755), 0);
  // One byte over buffer_size, so a first part that is too large is refused even before any other
  // part is read.
  write_file(dir.file("big.1"), bytes(buffer_size + 1, 3));
  write_file(dir.file("taken.1"), bytes(0x8000, 4));
  // A directory holds the merged name, so writing taken.SFC must fail after taken.1 has been read.
  ASSERT_EQ(mkdir(dir.file("taken.SFC").c_str(), 0755), 0);
  for (const failure_case& c : cases) {
    const run_result r = run_vexl(dir, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, banner) << c.what;
  }
  // The failed runs left no merged file. game.SFC is among the names checked because the -merge
  // game.2 call is refused.
  EXPECT_FALSE(file_exists(dir.file("big.SFC")));
  EXPECT_FALSE(file_exists(dir.file("none.SFC")));
  EXPECT_FALSE(file_exists(dir.file("game.SFC")));
}

// A merged file that cannot be written whole is reported as such, leaves
// no partial file and keeps the one it would have replaced.
TEST(MergeProgram, AFullDiskLeavesTheOldMergedFileWhole) {
  temp_dir dir;
  write_file(dir.file("game.1"), random_bytes(0x100000, 1));
  const bytes old = random_bytes(0x1000, 2);
  write_file(dir.file("game.SFC"), old);
  // ulimit -f 512 caps the files the program writes at 512 KiB at most, below the 1 MB part.
  // Ignoring SIGXFSZ, which carries across exec, makes the oversized write fail with an error
  // instead of killing the program.
  const run_result r = run_vexl(dir, "-merge game.1", "ulimit -f 512 && trap '' XFSZ &&");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "The merged file could not be written.\n");
  EXPECT_TRUE(read_file(dir.file("game.SFC")) == old);
  // Only the two files the test made may remain; a partly written temporary file would be listed
  // and fail the check.
  EXPECT_EQ(run_shell("test -z \"$(ls -A " + shell_quote(dir.path()) + " | grep -v -x -e game.1 -e game.SFC)\""), 0)
      << "a temporary file was left behind";
}

// Unlike the later-part test, the folder keeps its default mode here. The 65534 user therefore
// cannot create the merged file and gets the same status 2 as the other write failures.
TEST(MergeProgram, AnUnwritableDirectoryIsReported) {
  temp_dir dir;
  write_file(dir.file("game.1"), random_bytes(0x8000, 1));
  // Another user, for whom the directory is not writable.
  const run_result r = run_vexl(dir, "-merge game.1", "setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "The merged file could not be written.\n");
  EXPECT_FALSE(file_exists(dir.file("game.SFC")));
}

}  // namespace
