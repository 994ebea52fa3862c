// Through the real vexl program: inputs that are no regular files (FIFOs
// with no writer, sockets, devices) are refused at once in every place a
// path is read, and the report files never write through a link planted at
// their names. Every run is under `timeout`, so a program that waits on a
// FIFO fails the test instead of holding it.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/driver/tests/program_run.h"

using program_test::banner;
using program_test::run_result;
using program_test::run_time_line;
using program_test::text_of;
using vexl_test::bytes;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::run_shell;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// Killed by timeout: the program waited where it must not.
constexpr int timed_out = 128 + SIGKILL;

std::string without_run_time(const std::string& err) {
  const std::size_t at = err.find("\n Ran for ");
  return at == std::string::npos ? err : err.substr(0, at) + run_time_line;
}

run_result run_vexl(const temp_dir& dir, const std::string& arguments, const std::string& input = "/dev/null") {
  temp_dir io;
  run_result r;
  r.status = run_shell("cd " + shell_quote(dir.path()) + " && timeout -s KILL 20 " + shell_quote(VEXL_PROGRAM) + " " +
                       arguments + " <" + shell_quote(input) + " >" + io.file("out") + " 2>" + io.file("err"));
  r.out = text_of(io.file("out"));
  r.err = without_run_time(text_of(io.file("err")));
  return r;
}

bytes good_image() {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  return vexl_test::build_image(rom);
}

void make_fifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; }

// A bound socket at path; the descriptor stays open for the test's life.
void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
}

void make_device_link(const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0) << path; }

// Each container name with the message its loader gives for a file it
// cannot open.
struct refusal {
  const char* extension;
  std::string before;  // the message, before the path
};
const refusal refusals[] = {
    {"smc", "Error opening "}, {"zip", "No valid files found in "}, {"gz", "Error opening "},
    {"bz2", "Error opening "}, {"rar", "No valid files found in "}, {"7z", "No valid files found in "},
    {"zrk", "Error in "},
};

// A FIFO, a socket and a link to a device under the container name, and a
// good image; returns their names, the image last. (One device per run: a
// second link to it would be passed over as a file already seen.)
std::vector<std::string> make_special_files(const temp_dir& dir, const std::string& extension) {
  std::vector<std::string> names;
  for (const char* kind : {"fifo", "socket", "device"}) names.push_back(std::string(kind) + "." + extension);
  make_fifo(dir.file(names[0]));
  make_socket(dir.file(names[1]));
  make_device_link(dir.file(names[2]));
  if (!file_exists(dir.file("good.smc"))) write_file(dir.file("good.smc"), good_image());
  names.push_back("good.smc");
  return names;
}

std::string joined(const std::vector<std::string>& names, const char* separator) {
  std::string text;
  for (const std::string& n : names) text += n + separator;
  return text;
}

// --- Inputs -----------------------------------------------------------------

TEST(NonRegularInputs, EveryContainerNameRefusesThemAndTheBatchGoesOn) {
  for (const refusal& c : refusals) {
    temp_dir dir;
    const std::vector<std::string> names = make_special_files(dir, c.extension);
    const run_result r = run_vexl(dir, joined(names, " "));
    ASSERT_NE(r.status, timed_out) << c.extension;
    EXPECT_EQ(r.status, 0) << c.extension;
    std::string expected;
    for (std::size_t i = 0; i < 3; ++i) expected += c.before + names[i] + "\n";
    EXPECT_EQ(r.err, banner + expected + run_time_line);
    EXPECT_NE(r.out.find("       File: good.smc\n"), std::string::npos) << r.out;
    // Nothing was written into any of them: the FIFO is still a FIFO.
    struct stat status;
    ASSERT_EQ(lstat(dir.file(names[0]).c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
  }
}

TEST(NonRegularInputs, ByContentTheyCannotBeOpened) {
  for (const refusal& c : refusals) {
    temp_dir dir;
    const std::vector<std::string> names = make_special_files(dir, c.extension);
    const run_result r = run_vexl(dir, "-noext " + joined(names, " "));
    ASSERT_NE(r.status, timed_out) << c.extension;
    EXPECT_EQ(r.status, 0) << c.extension;
    std::string expected;
    for (std::size_t i = 0; i < 3; ++i) expected += "Error opening " + names[i] + "\n";
    EXPECT_EQ(r.err, banner + expected + run_time_line);
    EXPECT_NE(r.out.find("       File: good.smc\n"), std::string::npos) << r.out;
  }
}

TEST(NonRegularInputs, PathsFromStandardInputToo) {
  temp_dir dir, io;
  std::vector<std::string> names;
  std::string expected;
  for (const refusal& c : refusals) {
    const std::vector<std::string> these = make_special_files(dir, c.extension);
    // The FIFO and the socket; the first device link stands for them all.
    for (std::size_t i = 0; i < (names.empty() ? 3u : 2u); ++i) {
      names.push_back(these[i]);
      expected += c.before + these[i] + "\n";
    }
  }
  names.push_back("good.smc");
  const std::string list = joined(names, "\n");
  write_file(io.file("paths"), bytes(list.begin(), list.end()));
  const run_result r = run_vexl(dir, "-stdin-filenames", io.file("paths"));
  ASSERT_NE(r.status, timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner + expected + run_time_line);
  EXPECT_NE(r.out.find("       File: good.smc\n"), std::string::npos) << r.out;
}

TEST(NonRegularInputs, TheCompareToolRefusesThem) {
  temp_dir dir;
  make_special_files(dir, "smc");
  make_special_files(dir, "gz");
  make_special_files(dir, "zip");
  const std::string file_error = "A file error occured. Please check that the\nfilenames you entered are valid.\n";
  for (const char* mode : {"-fc", "-fcc", "-fcplain"}) {
    for (const std::string& pair : {std::string("fifo.smc good.smc"), std::string("good.smc fifo.gz"),
                                    std::string("socket.zip good.smc"), std::string("good.smc device.smc")}) {
      const run_result r = run_vexl(dir, std::string(mode) + " " + pair);
      ASSERT_NE(r.status, timed_out) << mode << " " << pair;
      EXPECT_EQ(r.status, 2) << mode << " " << pair;
      EXPECT_EQ(r.out, file_error) << mode << " " << pair;
    }
  }
}

TEST(NonRegularInputs, MergeRefusesThemAsParts) {
  temp_dir dir;
  make_fifo(dir.file("fifo.1"));
  const run_result first = run_vexl(dir, "-merge fifo.1");
  ASSERT_NE(first.status, timed_out);
  EXPECT_EQ(first.status, 2);
  EXPECT_EQ(first.out, "fifo.1 could not be opened.\n");
  EXPECT_FALSE(file_exists(dir.file("fifo.SFC")));

  // A later part that is a FIFO does not hold the merge either.
  write_file(dir.file("game.1"), vexl_test::random_bytes(0x8000, 1));
  make_fifo(dir.file("game.2"));
  const run_result later = run_vexl(dir, "-merge game.1");
  EXPECT_NE(later.status, timed_out);
}

// --- Interrupts while input is awaited -------------------------------------

// Waits for the child at most `seconds`; kills it when it is still there.
// Its wait status, or -1 when it had to be killed.
int wait_at_most(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool wait_for_text(const std::string& path, const std::string& needle) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (text_of(path).find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return text_of(path).find(needle) != std::string::npos;
}

TEST(NonRegularInputs, SigtermEndsAWaitForMorePathsOnStandardInput) {
  temp_dir dir, io;
  make_fifo(dir.file("fifo.smc"));
  write_file(dir.file("good.smc"), good_image());
  write_file(io.file("out"), {});
  write_file(io.file("err"), {});
  int feed = -1;
  const pid_t pid = program_test::start_vexl_fed_by_pipe(dir.path(), io, {"-stdin-filenames", "-list"}, feed);
  ASSERT_GE(pid, 0);
  // Two paths and no end: the program waits for the next line.
  ASSERT_EQ(write(feed, "fifo.smc\ngood.smc\n", 18), 18);
  ASSERT_TRUE(wait_for_text(io.file("err"), "Scanning ROMs, please wait..."));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGTERM);
  const int status = wait_at_most(pid, 5);
  close(feed);
  ASSERT_NE(status, -1) << "still waiting after SIGTERM";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The guard's finish: no path was handled, the list file was written.
  const std::string err = text_of(io.file("err"));
  EXPECT_EQ(err.find("fifo.smc"), std::string::npos) << err;
  EXPECT_NE(err.find(" Finished at "), std::string::npos) << err;
  EXPECT_NE(err.find(" Ran for "), std::string::npos) << err;
  EXPECT_EQ(text_of(io.file("out")), "");
  EXPECT_GT(text_of(dir.file("sneslist.txt")).size(), 100000u);
}

// --- Report files -----------------------------------------------------------

struct report_file_case {
  const char* arguments;
  const char* name;
  const char* first_bytes;  // what the new file begins with
};
const report_file_case report_files[] = {
    {"-saveren good.smc", "saveren.bat", "#/bin/sh\n"},
    {"-list good.smc", "sneslist.txt", "Quarn's SNES ROM Tools v3.4\n\n"},
    {"-loginfo good.smc", "vexllog.txt", "Quarn's SNES ROM Tools v3.4\n\n"},
    {"-loginfo -infohtml good.smc", "vexllog.htm", "<h2>Quarn's SNES ROM Tools v3.4</h2>\n"},
    {"-loginfo -infoxml good.smc", "vexllog.xml", "<VEXL version=\"3.4\">\n"},
    {"-loginfo -infocsv good.smc", "vexllog.csv", "File,Internal Name,"},
};

bool starts_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

TEST(NonRegularInputs, ALinkAtAReportFilesNameIsReplacedNeverFollowed) {
  for (const report_file_case& c : report_files) {
    for (const char* link_kind : {"symbolic", "dangling", "hard"}) {
      SCOPED_TRACE(std::string(c.arguments) + ", " + link_kind + " link");
      temp_dir dir;
      write_file(dir.file("good.smc"), good_image());
      const std::string victim = dir.file("victim.txt");
      const bytes secret = {'k', 'e', 'e', 'p', '\n'};
      if (link_kind[0] != 'd') {
        write_file(victim, secret);
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
      }
      if (link_kind[0] == 'h')
        ASSERT_EQ(link(victim.c_str(), dir.file(c.name).c_str()), 0);
      else
        ASSERT_EQ(symlink("victim.txt", dir.file(c.name).c_str()), 0);

      const run_result r = run_vexl(dir, c.arguments);
      ASSERT_NE(r.status, timed_out);
      EXPECT_EQ(r.status, 0) << r.err;
      struct stat status;
      if (link_kind[0] == 'd') {
        EXPECT_FALSE(file_exists(victim));  // nothing made at the link's target
      } else {
        EXPECT_EQ(read_file(victim), secret);
        ASSERT_EQ(stat(victim.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_EQ(status.st_nlink, 1u);
      }
      ASSERT_EQ(lstat(dir.file(c.name).c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_TRUE(starts_with(text_of(dir.file(c.name)), c.first_bytes)) << text_of(dir.file(c.name));
      if (std::strcmp(c.name, "saveren.bat") == 0) {
        EXPECT_EQ(status.st_mode & 0777, 0755u);
      }
    }
  }
}

TEST(NonRegularInputs, AnExistingReportFileIsEmptiedInPlace) {
  temp_dir dir;
  write_file(dir.file("good.smc"), good_image());
  write_file(dir.file("sneslist.txt"), bytes(300000, 'x'));
  ASSERT_EQ(chmod(dir.file("sneslist.txt").c_str(), 0604), 0);
  struct stat before, after;
  ASSERT_EQ(stat(dir.file("sneslist.txt").c_str(), &before), 0);
  const run_result r = run_vexl(dir, "-list good.smc");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(stat(dir.file("sneslist.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  const std::string list = text_of(dir.file("sneslist.txt"));
  EXPECT_TRUE(starts_with(list, "Quarn's SNES ROM Tools v3.4\n\n"));
  EXPECT_EQ(list.find('x' + std::string(10, 'x')), std::string::npos);
}

TEST(NonRegularInputs, AReportFileNameHeldByAFifoEndsTheRunAtOnce) {
  struct fifo_case {
    const char* arguments;
    const char* name;
    const char* message;
  } cases[] = {
      {"-saveren good.smc", "saveren.bat", "Couldn't create/open save rename file\n"},
      {"-list good.smc", "sneslist.txt", "Error creating sneslist.txt\n"},
      {"-loginfo good.smc", "vexllog.txt", "Error creating vexllog.txt\n"},
  };
  for (const fifo_case& c : cases) {
    temp_dir dir;
    write_file(dir.file("good.smc"), good_image());
    make_fifo(dir.file(c.name));
    const run_result r = run_vexl(dir, c.arguments);
    ASSERT_NE(r.status, timed_out) << c.arguments;
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_TRUE(r.err.find(c.message) != std::string::npos) << r.err;
  }
}

}  // namespace
