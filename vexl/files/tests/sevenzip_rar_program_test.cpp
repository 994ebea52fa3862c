// RAR and 7-Zip archives through the real vexl program, as a user runs it:
// the report names the member and the image's CRC-32, and failures are
// one message line each, with no private directory left behind; an
// archiver that hangs or lists without end does not hold the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/files/tests/rar_test_archive.h"
#include "vexl/files/tests/sevenzip_rar_stand_ins.h"

namespace {

using vexl_test::bytes;
using vexl_test::file_exists;
using vexl_test::shell_quote;
using vexl_test::write_file;

// Reads the whole file as text. It is used for the captured output streams and for the archiver's
// pid file.
std::string text_of(const std::string& path) {
  const bytes b = vexl_test::read_file(path);
  return std::string(b.begin(), b.end());
}

// zlib's crc32 from a start value of 0, printed as eight upper-case hex digits with leading zeros,
// the form the report's CRC32 line is matched against. A CRC of 0x1A2B gives "00001A2B", and the
// nine-byte buffer holds the eight digits and the terminator.
std::string crc_text(const bytes& b) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc32(0, b.data(), static_cast<uInt>(b.size()))));
  return text;
}

// Each test gets its own bin_ and work_ directories. SetUp puts the logging 7za in bin_, and
// with_7za puts bin_ first on PATH, so each extraction vexl runs through it is recorded in log_.
class ArchivesThroughVexl : public ::testing::Test {
 protected:
  // An assertion failing here ends the test before its body runs. The log is created empty first,
  // so read_log reports no calls until vexl extracts something.
  void SetUp() override {
    real_7za_ = stand_ins::find_program("7za");
    ASSERT_FALSE(real_7za_.empty()) << "7za (p7zip-full) is needed";
    log_ = bin_.file("log");
    write_file(log_, {});
    stand_ins::logging_7za(bin_.path(), log_);
    vexl_test::synthetic_rom rom;
    rom.size = 0x80000;
    image_ = vexl_test::build_image(rom);
  }

  struct run_result {
    int status;
    std::string out, err;
  };

  // vexl in the work directory, with `search_path` as PATH.
  run_result vexl(const std::string& arguments, const std::string& search_path) {
    // Arguments are appended unquoted so that a caller can pass several words. Standard input
    // comes from /dev/null so the program cannot wait for input. Both streams are read back before
    // io is removed.
    vexl_test::temp_dir io;
    const int status = vexl_test::run_shell("cd " + shell_quote(work_.path()) + " && PATH=" + shell_quote(search_path) +
                                            " " + shell_quote(VEXL_PROGRAM) + " " + arguments + " </dev/null >" +
                                            io.file("out") + " 2>" + io.file("err"));
    return {status, text_of(io.file("out")), text_of(io.file("err"))};
  }
  // bin_ comes first so its logging script shadows the real 7za; /usr/bin and /bin supply the
  // shell tools the script runs.
  std::string with_7za() const { return bin_.path() + ":/usr/bin:/bin"; }

  // docs is listed before roms, so the archive holds a text member besides the image. The real 7za
  // is run directly, so building the archive adds nothing to the log.
  void make_7z(const std::string& archive) {
    vexl_test::temp_dir content;
    vexl_test::run_shell("mkdir " + shell_quote(content.file("roms")) + " " + shell_quote(content.file("docs")));
    write_file(content.file("roms/Good Game.sfc"), image_);
    write_file(content.file("docs/readme.txt"), bytes(3000, 'r'));
    ASSERT_EQ(vexl_test::run_shell("cd " + shell_quote(content.path()) + " && " + shell_quote(real_7za_) +
                                   " a -y -- " + shell_quote(work_.file(archive)) + " docs roms >/dev/null"),
              0);
  }

  void expect_no_directory_left() {
    // The working directory of each logged extraction must be gone once vexl has ended.
    for (const auto& call : stand_ins::read_log(log_)) EXPECT_FALSE(file_exists(call.dir)) << call.dir;
  }

  vexl_test::temp_dir bin_, work_;
  std::string real_7za_, log_;
  bytes image_;
};

TEST_F(ArchivesThroughVexl, InfoReportsTheImageInsideA7zArchive) {
  make_7z("game.7z");
  const run_result r = vexl("-info game.7z", with_7za());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("       File: Good Game.sfc\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("      CRC32: " + crc_text(image_) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  // Only extraction calls are logged, so one record means vexl extracted from the archive once.
  EXPECT_EQ(stand_ins::read_log(log_).size(), 1u);
  expect_no_directory_left();
}

TEST_F(ArchivesThroughVexl, InfoReportsTheImageInsideARarArchive) {
  write_file(work_.file("game.rar"), rar_test::build({rar_test::stored("DOCS\\README.TXT", bytes(3000, 'r')),
                                                      rar_test::stored("ROMS\\GOODGAME.SMC", image_)}));
  // The same archive bytes under a name without the .rar extension, run with -noext, must give the
  // same report.
  write_file(work_.file("game.bin"), vexl_test::read_file(work_.file("game.rar")));
  for (const char* arguments : {"-info game.rar", "-info -noext game.bin"}) {
    SCOPED_TRACE(arguments);
    const run_result r = vexl(arguments, with_7za());
    EXPECT_EQ(r.status, 0);
    // The member name is reported as stored, backslashes included.
    EXPECT_NE(r.out.find("       File: ROMS\\GOODGAME.SMC\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("      CRC32: " + crc_text(image_) + "\n"), std::string::npos) << r.out;
  }
}

TEST_F(ArchivesThroughVexl, FailuresAreOneMessageLineAndTheBatchGoesOn) {
  make_7z("game.7z");
  bytes damaged = vexl_test::read_file(work_.file("game.7z"));
  // One bit (0x20) is flipped a third of the way into the 7z archive, and another in the middle of
  // the RAR archive.
  damaged[damaged.size() / 3] ^= 0x20;
  write_file(work_.file("damaged.7z"), damaged);
  bytes rar = rar_test::build({rar_test::stored("GAME.SMC", image_)});
  rar[rar.size() / 2] ^= 0x20;
  write_file(work_.file("damaged.rar"), rar);

  // The intact archive comes last, so its report after two failures shows the batch went on. The
  // exit status stays 0 despite them.
  run_result r = vexl("-info damaged.7z damaged.rar game.7z", with_7za());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Error in damaged.7z\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Error in damaged.rar\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("File: Good Game.sfc"), std::string::npos) << r.out;
  expect_no_directory_left();

  // Without 7za nothing in the archive can be listed.
  vexl_test::temp_dir nothing;
  // The empty directory as the whole PATH leaves no 7za to find.
  r = vexl("-info game.7z", nothing.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("No valid files found in game.7z\n"), std::string::npos) << r.err;
}

// A "7za" in dir that runs the shell text `body` instead.
void stand_in_7za(const std::string& dir, const std::string& body) {
  // An assertion failing in this void helper returns from the helper, not from the test.
  const std::string script = "#!/bin/sh\n" + body + "\n";
  write_file(dir + "/7za", bytes(script.begin(), script.end()));
  ASSERT_EQ(chmod((dir + "/7za").c_str(), 0755), 0);
}

TEST_F(ArchivesThroughVexl, AListingWithoutEndIsCappedAndRefused) {
  vexl_test::temp_dir bin;
  // The header line, then member lines for ever: no closing separator.
  stand_in_7za(bin.path(),
               "printf '%s\\n' '------------------- ----- ------------ ------------  ------------'\n"
               "exec yes '2024-01-01 00:00:00 ....A       524288       524288  Game.sfc'");
  write_file(work_.file("endless.7z"), bytes(100, 7));
  write_file(work_.file("good.smc"), image_);
  // The message for endless.7z, together with good.smc still being reported, shows that vexl
  // stopped reading the listing and went on to the next file.
  const run_result r = vexl("endless.7z good.smc", bin.path() + ":/usr/bin:/bin");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("No valid files found in endless.7z\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("File: good.smc"), std::string::npos) << r.out;
}

TEST_F(ArchivesThroughVexl, SigtermWhileTheArchiverHangsEndsTheRun) {
  vexl_test::temp_dir bin, io;
  // Hangs as 7za would on a FIFO put where the archive was; tells its pid.
  const std::string pid_file = io.file("archiver.pid");
  // The pid is written under a second name and then moved into place, so the parent never reads a
  // partly written pid. exec keeps that pid for the sleeping process.
  stand_in_7za(bin.path(), "echo $$ >" + shell_quote(pid_file) + ".new && mv " + shell_quote(pid_file) + ".new " +
                               shell_quote(pid_file) + "\nexec sleep 600");
  write_file(work_.file("stuck.7z"), bytes(100, 7));
  write_file(work_.file("good.smc"), image_);
  // The child opens this file without O_CREAT, so it must exist before the fork.
  write_file(io.file("err"), {});

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Exit statuses 120 and 121 mark a failed setup or a failed exec in the child, apart from
    // vexl's own status.
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(io.file("err").c_str(), O_WRONLY);
    dup2(out, 1);
    dup2(err, 2);
    const std::string path = "PATH=" + bin.path() + ":/usr/bin:/bin";
    if (chdir(work_.path().c_str()) != 0 || putenv(const_cast<char*>(path.c_str())) != 0) _exit(120);
    execl(VEXL_PROGRAM, VEXL_PROGRAM, "stuck.7z", "good.smc", static_cast<char*>(nullptr));
    _exit(121);
  }
  // The pid file appears only once vexl has started the archiver, so after this wait the archiver
  // is running when SIGTERM is sent.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!file_exists(pid_file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(file_exists(pid_file));
  const pid_t archiver = std::stoi(text_of(pid_file));
  // Only vexl is signalled; ending the archiver is left to vexl.
  kill(pid, SIGTERM);

  // Well within a few seconds the run has ended by the guard's rules.
  int status = 0;
  bool ended = false;
  // Polls with WNOHANG for up to five seconds. On timeout both processes are killed and vexl is
  // reaped, so neither outlives the test before the assertion fails.
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!ended) {
    kill(pid, SIGKILL);
    kill(archiver, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "still waiting for the archiver after SIGTERM";
  // vexl must exit on its own with status 0 rather than be ended by the signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string err = text_of(io.file("err"));
  EXPECT_NE(err.find("No valid files found in stuck.7z\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" Ran for "), std::string::npos) << err;
  // The archiver did not outlive the run, and nothing after it was handled.
  EXPECT_EQ(kill(archiver, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
