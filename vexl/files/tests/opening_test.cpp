// The two ways vexl opens files by name: input files, which must be regular
// files and never make the open wait, and report files, which never write
// through a link standing at their name.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"
#include "vexl/files/output_file.h"
#include "vexl/files/posix_io.h"

using vexl_test::read_file;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// The descriptor from an open and the errno it left, 0 when it opened.
struct opened {
  int fd;
  int error;
};

opened open_input(const std::string& path, bool follow_links = true) {
  // errno is cleared first so the value kept belongs to this open alone.
  errno = 0;
  const int fd = open_for_reading(path, follow_links);
  return {fd, fd < 0 ? errno : 0};
}

TEST(OpenForReading, OnlyRegularFilesAndAtOnce) {
  temp_dir dir;
  write_file(dir.file("file"), {1, 2, 3});
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("file", dir.file("link").c_str()), 0);
  ASSERT_EQ(symlink("fifo", dir.file("link-to-fifo").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("device").c_str()), 0);
  // Binding a socket to a path puts a socket file in the directory for the cases below.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.file("socket");
  // The path and its terminating zero must fit in sun_path.
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // Each case names an entry, says whether links are followed and gives the errno expected.
  const struct {
    const char* name;
    bool follow;
    int error;  // 0: opens
  } cases[] = {
      {"file", true, 0},           {"file", false, 0},        {"link", true, 0},
      {"link", false, ENODEV},     {"fifo", true, ENODEV},    {"link-to-fifo", true, ENODEV},
      {"socket", true, ENODEV},    {"device", true, ENODEV},  {".", true, EISDIR},
      {"missing", true, ENOENT},
  };
  for (const auto& c : cases) {
    // The "." case opens the directory itself.
    const opened o = open_input(c.name[0] == '.' ? dir.path() : dir.file(c.name), c.follow);
    EXPECT_EQ(o.error, c.error) << c.name << (c.follow ? "" : " (links refused)");
    if (o.fd < 0) continue;
    // A file opened for reading reads as usual: the descriptor blocks.
    EXPECT_EQ(fcntl(o.fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
    unsigned char got[4];
    // Asking for four bytes reads three, the whole file.
    EXPECT_EQ(read(o.fd, got, sizeof got), 3) << c.name;
    close(o.fd);
  }
  close(sock);
}

TEST(OpenOutputFile, ReplacesLinksEmptiesItsOwnFileRefusesTheRest) {
  temp_dir dir;
  const std::vector<unsigned char> secret = {'k', 'e', 'e', 'p'};
  write_file(dir.file("victim"), secret);
  // The mode is checked at the end to show the linked file was not touched.
  ASSERT_EQ(chmod(dir.file("victim").c_str(), 0600), 0);
  ASSERT_EQ(symlink("victim", dir.file("symbolic").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", dir.file("dangling").c_str()), 0);
  ASSERT_EQ(link(dir.file("victim").c_str(), dir.file("hard").c_str()), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), dir.file("to-directory").c_str()), 0);
  // A regular file already at the name, longer than what is written, so the test can show it is
  // emptied first.
  write_file(dir.file("own"), std::vector<unsigned char>(100, 'x'));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0755), 0);

  // Every name must end up as a regular file of its own holding only "ok": links are replaced, not
  // written through, and the file already there is emptied.
  for (const char* name : {"new", "symbolic", "dangling", "hard", "to-directory", "own"}) {
    const int fd = open_output_file(dir.file(name));
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(write(fd, "ok", 2), 2);
    close(fd);
    struct stat status;
    ASSERT_EQ(lstat(dir.file(name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
    // One link means a hard link was split off and not written into.
    EXPECT_EQ(status.st_nlink, 1u) << name;
    EXPECT_EQ(read_file(dir.file(name)), (std::vector<unsigned char>{'o', 'k'})) << name;
  }
  EXPECT_EQ(read_file(dir.file("victim")), secret);
  // Writing at the dangling link must not create the file it points to.
  EXPECT_FALSE(vexl_test::file_exists(dir.file("nowhere")));
  struct stat status;
  ASSERT_EQ(stat(dir.file("victim").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  // A FIFO at the name is refused without waiting for a reader.
  EXPECT_EQ(open_output_file(dir.file("fifo")), -1);
  // A directory or a missing parent directory also gives -1.
  EXPECT_EQ(open_output_file(dir.file("directory")), -1);
  EXPECT_EQ(open_output_file(dir.file("no-such-dir/file")), -1);
}

}  // namespace
