/*
 * Checks how outside programs are started, waited for and ended: captured standard output and its
 * cap, exit statuses, signals and interrupts, the descriptors, ids and working directory a child
 * inherits, arguments passed with no shell between, and private extraction directories. Most
 * checks run the probe program, whose one-fact-per-line report is split by lines_of and matched
 * whole with has_line. Tests that change ids or standard output do so in a forked child through
 * in_child, so the test process keeps its own. interrupt_test sets the global interrupt hook for
 * one test's scope and clears it at the end.
 */
#include "vexl/files/outside_program.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

const std::string probe = OUTSIDE_PROBE_BIN;

// The probe's report as one line per fact.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : lines_of(text))
    if (l == line) return true;
  return false;
}

// Runs body in a forked child and returns its exit status; lets a test
// change ids or standard streams without touching the test process.
template <typename F>
int in_child(F body) {
  // Buffered output is flushed before forking so the child cannot write the same bytes a second
  // time.
  std::fflush(stdout);
  pid_t pid = fork();
  // _exit leaves out exit handlers and the stdio flush, so the child writes nothing inherited from
  // the parent.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 when the child did not exit normally, as after a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutsideProgram, CapturesStandardOutputWhateverTheStatus) {
  EXPECT_EQ(run_and_capture("/bin/echo", {"echo", "hello", "world"}, temp_dir()), "hello world\n");
  // Bare names go through the search path.
  EXPECT_EQ(run_and_capture("echo", {"echo", "-n", "x"}, temp_dir()), "x");
  // Only standard output is captured, and it is returned even though the status is 7.
  EXPECT_EQ(run_and_capture("sh", {"sh", "-c", "echo out; echo err >&2; exit 7"}, temp_dir()), "out\n");
}

TEST(OutsideProgram, WaitReturnsTheExitStatus) {
  EXPECT_EQ(run_and_wait("true", {"true"}, temp_dir()), 0);
  EXPECT_EQ(run_and_wait("/bin/sh", {"sh", "-c", "exit 3"}, temp_dir()), 3);
  EXPECT_EQ(run_and_wait("/bin/sh", {"sh", "-c", "exit 255"}, temp_dir()), 255);
}

TEST(OutsideProgram, MissingProgramOrDirectoryGives255OrNothing) {
  // A program that cannot be started reports 255 and captures nothing; a real exit 255 looks the
  // same.
  EXPECT_EQ(run_and_wait("vexl-no-such-program", {"vexl-no-such-program"}, temp_dir()), 255);
  EXPECT_EQ(run_and_capture("vexl-no-such-program", {"vexl-no-such-program"}, temp_dir()), "");
  EXPECT_EQ(run_and_wait("/bin/true", {"true"}, "/nonexistent/dir"), 255);
  EXPECT_EQ(run_and_capture("/bin/echo", {"echo", "x"}, "/nonexistent/dir"), "");
}

TEST(OutsideProgram, EndThroughASignal) {
  // An end by a signal gives -1 where a status would be.
  EXPECT_EQ(run_and_wait("/bin/sh", {"sh", "-c", "kill -TERM $$"}, temp_dir()), -1);
  // Output written before a kill is dropped, not returned.
  EXPECT_EQ(run_and_capture("/bin/sh", {"sh", "-c", "echo partial; kill -KILL $$"}, temp_dir()), "");
}

TEST(OutsideProgram, LongOutputIsCollectedWhole) {
  std::string expected;
  for (int i = 1; i <= 20000; ++i) expected += std::to_string(i) + "\n";
  // About a hundred thousand bytes, so the output has to be read in many pieces while the child
  // runs.
  EXPECT_EQ(run_and_capture("seq", {"seq", "1", "20000"}, temp_dir()), expected);
}

TEST(OutsideProgram, OutputIsKeptUpToItsCapAndNoFurther) {
  const std::string cap = std::to_string(max_captured_output);
  const std::string over = std::to_string(max_captured_output + 1);
  // Exactly max_captured_output bytes are still returned whole.
  EXPECT_EQ(run_and_capture("head", {"head", "-c", cap, "/dev/zero"}, temp_dir()), std::string(max_captured_output, '\0'));
  // One byte more is no listing: nothing is returned, not a cut one.
  EXPECT_EQ(run_and_capture("head", {"head", "-c", over, "/dev/zero"}, temp_dir()), "");
  // A program that never stops writing is ended, not drained for ever.
  EXPECT_EQ(run_and_capture("yes", {"yes", "2024-01-01 00:00:00 ....A       524288       524288  x.sfc"},
                            temp_dir()),
            "");
}

// Sets the interrupt test for as long as it lives.
class interrupt_test {
 public:
  explicit interrupt_test(bool (*test)()) { outside_program_interrupted = test; }
  // The hook is cleared so later tests run with no interrupt test.
  ~interrupt_test() { outside_program_interrupted = nullptr; }
  // Copies are deleted so the hook is set and cleared once per object.
  interrupt_test(const interrupt_test&) = delete;
  interrupt_test& operator=(const interrupt_test&) = delete;
};

TEST(OutsideProgram, AnInterruptEndsAWaitForAChildThatHangs) {
  const interrupt_test always([] { return true; });
  // A child that would wait for ever is killed after the grace period.
  EXPECT_EQ(run_and_wait("sleep", {"sleep", "600"}, temp_dir()), -1);
  EXPECT_EQ(run_and_capture("sh", {"sh", "-c", "echo partial; exec sleep 600"}, temp_dir()), "");
  // The child gives up the pipe at once yet keeps running, so the wait must end through the
  // interrupt and not through the end of its output.
  EXPECT_EQ(run_and_capture("sh", {"sh", "-c", "exec sleep 600 >/dev/null"}, temp_dir()), "");
}

TEST(OutsideProgram, WithoutAnInterruptAChildIsWaitedForToItsEnd) {
  const interrupt_test never([] { return false; });
  // The child runs for a short while and still exits normally with its own status.
  EXPECT_EQ(run_and_wait("/bin/sh", {"sh", "-c", "sleep 0.4; exit 4"}, temp_dir()), 4);
  EXPECT_EQ(run_and_capture("/bin/sh", {"sh", "-c", "sleep 0.4; echo late"}, temp_dir()), "late\n");
}

TEST(OutsideProgram, ChildHasOnlyTheStandardDescriptors) {
  vexl_test::temp_dir dir;
  // Descriptors the parent has open without close-on-exec.
  int extra[3] = {open("/dev/null", O_RDONLY), open("/dev/null", O_RDONLY), -1};
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // dup2 places a pipe end at a high descriptor number, well above the three standard ones.
  extra[2] = dup2(p[0], 40);
  std::string report = run_and_capture(probe, {probe}, dir.path());
  // Only 0, 1 and 2 reach the child; standard input and error point at /dev/null, standard output
  // at the capture pipe.
  EXPECT_TRUE(has_line(report, "fds 0 1 2")) << report;
  EXPECT_TRUE(has_line(report, "fd0 /dev/null")) << report;
  EXPECT_TRUE(has_line(report, "fd1 pipe")) << report;
  EXPECT_TRUE(has_line(report, "fd2 /dev/null")) << report;
  EXPECT_TRUE(has_line(report, "cwd " + dir.path())) << report;

  // run_and_wait points standard output at /dev/null too; the shell here
  // only redirects the probe's report into a file.
  std::string out = dir.file("report.txt");
  // $0 is the probe and $1 the report file, passed as separate arguments rather than pasted into
  // the script.
  EXPECT_EQ(run_and_wait("/bin/sh", {"sh", "-c", "exec \"$0\" >\"$1\"", probe, out}, dir.path()), 0);
  std::string waited;
  {
    auto b = vexl_test::read_file(out);
    waited.assign(b.begin(), b.end());
  }
  EXPECT_TRUE(has_line(waited, "fds 0 1 2")) << waited;
  EXPECT_TRUE(has_line(waited, "fd0 /dev/null")) << waited;
  EXPECT_TRUE(has_line(waited, "fd2 /dev/null")) << waited;
  // extra[2] is the copy at 40; the pipe's own ends are closed after it.
  for (int fd : extra) close(fd);
  close(p[0]);
  close(p[1]);
}

TEST(OutsideProgram, ArgumentsReachTheProgramUnchanged) {
  vexl_test::temp_dir dir;
  // Shell syntax, spaces, a leading dash, a glob and an empty string: each must arrive as one
  // unchanged argument.
  const std::vector<std::string> tricky = {"$(touch pwned)", "a b", "; touch pwned2", "-dash", "*", "`touch x`",
                                           "'quote\"", ""};
  std::vector<std::string> argv = {probe};
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  std::string report = run_and_capture(probe, argv, dir.path());
  auto lines = lines_of(report);
  std::vector<std::string> args;
  for (const auto& l : lines)
    if (l.rfind("arg ", 0) == 0) args.push_back(l.substr(4));
  // The count includes the empty argument, so none is dropped or split.
  ASSERT_EQ(args.size(), tricky.size()) << report;
  for (std::size_t i = 0; i < tricky.size(); ++i) EXPECT_EQ(args[i], tricky[i]);
  // No file is made, so no shell read the arguments.
  EXPECT_FALSE(vexl_test::file_exists(dir.file("pwned")));
  EXPECT_FALSE(vexl_test::file_exists(dir.file("pwned2")));
  EXPECT_FALSE(vexl_test::file_exists(dir.file("x")));
}

TEST(OutsideProgram, SetUserAndSetGroupRightsAreGivenUp) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to stage a set-user-id start";
  // As a program whose file is set-user-id and set-group-id root, started
  // by the user nobody (65534).
  int status = in_child([] {
    // Group ids go first, while the effective user is still root: real id nobody, effective and
    // saved root, as a set-id start gives.
    if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) return 10;
    std::string report = run_and_capture(probe, {probe}, "/");
    // The child of run_and_capture has nobody in all three user and group ids and nobody as its
    // only group.
    if (!has_line(report, "uids 65534 65534 65534")) return 11;
    if (!has_line(report, "gids 65534 65534 65534")) return 12;
    if (!has_line(report, "groups 65534")) return 13;
    if (!drop_privileges()) return 14;
    // After drop_privileges this process must not be able to take root back either.
    if (seteuid(0) == 0 || setegid(0) == 0) return 15;
    uid_t r, e, s;
    getresuid(&r, &e, &s);
    return r == 65534 && e == 65534 && s == 65534 ? 0 : 16;
  });
  EXPECT_EQ(status, 0);

  // Set-group-id alone, started by an ordinary user.
  status = in_child([] {
    // The supplementary groups are emptied and all user ids set to nobody; only the effective and
    // saved group ids stay root.
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 0, 0) != 0 || setresuid(65534, 65534, 65534) != 0)
      return 10;
    std::string report = run_and_capture(probe, {probe}, "/");
    if (!has_line(report, "gids 65534 65534 65534")) return 12;
    if (!drop_privileges()) return 14;
    // Regaining the root group must fail after the drop.
    return setegid(0) == 0 ? 15 : 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(OutsideProgram, StandardOutputWrittenBeforeIsShownOnce) {
  vexl_test::temp_dir dir;
  std::string log = dir.file("stdout.txt");
  int status = in_child([&] {
    if (!freopen(log.c_str(), "w", stdout)) return 10;
    // The line is written only to stdout's buffer, not yet to the file.
    std::printf("before\n");  // buffered: stdout is a file now
    // The child sees it in the file already, so it was flushed first.
    std::string seen = run_and_capture("cat", {"cat", log}, "/");
    // "before\n" is seven bytes; seeing 7 shows the buffer was flushed before the child started.
    std::printf("seen %zu\n", seen.size());
    // run_and_wait sends the child's output to /dev/null, so this line must not reach the file.
    run_and_wait("/bin/echo", {"echo", "not in the file"}, "/");
    std::exit(0);
  });
  ASSERT_EQ(status, 0);
  auto b = vexl_test::read_file(log);
  // "before" appears once: the flush ahead of starting the child did not write it twice.
  EXPECT_EQ(std::string(b.begin(), b.end()), "before\nseen 7\n");
}

TEST(OutsideProgram, ExtractionDirectoriesArePrivateFreshAndRemovedWhole) {
  std::string a = make_extraction_dir();
  std::string b = make_extraction_dir();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // Each directory lies under temp_dir().
  EXPECT_EQ(a.rfind(std::string(temp_dir()) + "/", 0), 0u);
  struct stat st;
  ASSERT_EQ(lstat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may enter it, and the owner is the effective user.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  // Contents: files, a subdirectory and a link to something outside.
  vexl_test::temp_dir outside;
  vexl_test::write_file(outside.file("keep.txt"), {'k'});
  vexl_test::write_file(a + "/ROM.SMC", std::vector<unsigned char>(100, 1));
  ASSERT_EQ(mkdir((a + "/sub").c_str(), 0700), 0);
  vexl_test::write_file(a + "/sub/inner", {'i'});
  // A link to a directory outside, which removal must not follow.
  ASSERT_EQ(symlink(outside.path().c_str(), (a + "/link").c_str()), 0);
  remove_extraction_dir(a);
  EXPECT_FALSE(vexl_test::file_exists(a));
  // The file behind the link survives the removal.
  EXPECT_TRUE(vexl_test::file_exists(outside.file("keep.txt")));
  remove_extraction_dir(b);
  EXPECT_FALSE(vexl_test::file_exists(b));
}

TEST(OutsideProgram, SevenZipListsAndExtractsAnArchiveMadeHere) {
  // The 7za program runs only once with "i"; if that fails the test is skipped.
  if (run_and_wait("7za", {"7za", "i"}, temp_dir()) != 0) GTEST_SKIP() << "7za is not installed";
  vexl_test::temp_dir work;
  const std::string odd = "$(touch pwned);x.smc";
  const std::string dash = "-dash.sfc";
  std::vector<unsigned char> rom1(70000), rom2(1234);
  for (std::size_t i = 0; i < rom1.size(); ++i) rom1[i] = static_cast<unsigned char>(i * 31 + (i >> 9));
  for (std::size_t i = 0; i < rom2.size(); ++i) rom2[i] = static_cast<unsigned char>(i ^ 0x5A);
  vexl_test::write_file(work.file(odd), rom1);
  vexl_test::write_file(work.file(dash), rom2);
  const std::string archive = work.file("roms.7z");
  // "--" ends the options, so "-dash.sfc" is taken as a file name.
  ASSERT_EQ(run_and_wait("7za", {"7za", "a", "-y", "--", archive, odd, dash}, work.path()), 0);

  std::string listing = run_and_capture("7za", {"7za", "l", "-y", "--", archive}, temp_dir());
  const std::string separator = "------------------- ----- ------------ ------------  ------------";
  std::size_t first = listing.find(separator);
  ASSERT_NE(first, std::string::npos) << listing;
  // The separator line appears at least twice in the listing.
  EXPECT_NE(listing.find(separator, first + 1), std::string::npos);
  EXPECT_NE(listing.find(odd), std::string::npos);
  EXPECT_NE(listing.find(dash), std::string::npos);
  EXPECT_NE(listing.find("70000"), std::string::npos);

  for (const auto& [name, data] : {std::make_pair(odd, rom1), std::make_pair(dash, rom2)}) {
    std::string dir = make_extraction_dir();
    ASSERT_FALSE(dir.empty());
    // Each file is pulled out into its own fresh directory, which is then removed whole.
    EXPECT_EQ(run_and_wait("7za", {"7za", "e", "-y", "--", archive, name}, dir), 0) << name;
    EXPECT_EQ(vexl_test::read_file(dir + "/" + name), data) << name;
    remove_extraction_dir(dir);
    EXPECT_FALSE(vexl_test::file_exists(dir));
  }
  // Neither the work directory nor temp_dir() gained the file that the odd name's command would
  // make.
  EXPECT_FALSE(vexl_test::file_exists(work.file("pwned")));
  EXPECT_FALSE(vexl_test::file_exists(std::string(temp_dir()) + "/pwned"));
}

}  // namespace
