/*
 * Writes test archives with zrk_writer and checks, in expect_reads_back, that zrk_reader and the
 * independent zrk_oracle reading both give each member back. Every member is stamped with
 * fixed_time(), so the listing's times can be compared exactly. in_child forks, can cap the file
 * size or drop to user 65534, and passes back the body's exit code. dir_entries and crc_of are
 * small checks for the tests.
 */
#include "zrk/tests/zrk_test_archives.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tests/support/temp_dir.h"
#include "zrk/tests/zrk_oracle.h"
#include "zrk/zrk_reader.h"
#include "zrk/zrk_writer.h"

namespace zrk_test {

std::time_t fixed_time() {
  std::tm t{};
  t.tm_year = 2023 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 12;
  t.tm_hour = 14;
  t.tm_min = 30;
  t.tm_sec = 10;
  // A tm_isdst of -1 lets mktime decide daylight saving itself, so each call returns the same
  // local-time value.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

void write_archive(const std::string& path, int level, std::uint32_t chunk_size,
                   const std::vector<test_member>& members) {
  ZRK::zrk_writer writer(path.c_str(), level, chunk_size);
  for (const test_member& m : members)
    writer.add_file(m.name.c_str(), m.data.data(), static_cast<std::uint32_t>(m.data.size()), fixed_time(),
                    m.comment.c_str());
  writer.finish();
}

int in_child(const std::function<int()>& body, bool as_nobody, long file_size_limit) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (file_size_limit > 0) {
      // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
      // child.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(250);
    }
    // setgroups and setgid must come before setuid, since after dropping to 65534 the process may
    // no longer change its groups.
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(251);
    int result = 252;
    try {
      result = body();
    } catch (...) {
      result = 253;
    }
    // _exit leaves without running atexit handlers or static destructors copied from the parent;
    // only the low 8 bits of result reach the parent.
    _exit(result);
  }
  int status = 0;
  // A failed wait or a child killed by a signal both give -1, distinct from any exit code.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::uint32_t crc_of(const bytes& b) {
  // crc32(0, Z_NULL, 0) yields zlib's initial CRC value to start from.
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
}

void expect_reads_back(const std::string& path, const std::vector<test_member>& members,
                       const std::string& what, bool check_time) {
  SCOPED_TRACE(what);
  ZRK::zrk_reader reader(path.c_str());
  std::vector<ZRK::zrk_file_info> list = reader.get_files();
  ASSERT_EQ(list.size(), members.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(list[i].name, members[i].name);
    EXPECT_EQ(list[i].comment, members[i].comment);
    EXPECT_EQ(list[i].size, members[i].data.size());
    EXPECT_EQ(list[i].crc32, crc_of(members[i].data));
    if (check_time) {
      EXPECT_EQ(list[i].time, fixed_time());
    }
    total += members[i].data.size();
  }

  for (std::size_t i = 0; i < members.size(); ++i) {
    const bytes& want = members[i].data;
    if (want.empty()) {
      // Empty members cannot be extracted, so no buffer is passed.
      EXPECT_EQ(error_of([&] { reader.extract_file(i, nullptr); }), ZRK::zrk_errors::no_member) << members[i].name;
      continue;
    }
    std::unique_ptr<unsigned char[]> out(new unsigned char[want.size()]);
    reader.extract_file(i, out.get());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.get())) << "member " << i;
    bool first_of_name = true;
    // Only the first member of each name is checked by name; for {"game.smc", "game.smc"} the
    // second is reached by index alone.
    for (std::size_t j = 0; j < i; ++j) first_of_name = first_of_name && members[j].name != members[i].name;
    if (first_of_name) {
      std::unique_ptr<unsigned char[]> by_name(new unsigned char[want.size()]);
      reader.extract_file(members[i].name, by_name.get());
      EXPECT_TRUE(std::equal(want.begin(), want.end(), by_name.get())) << "member " << members[i].name;
    }
  }

  // The spare byte keeps the buffer nonzero in length when every member is empty.
  std::unique_ptr<unsigned char[]> all(new unsigned char[total + 1]);
  std::vector<unsigned char*> starts = reader.extract_all(all.get());
  ASSERT_EQ(starts.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i)
    EXPECT_TRUE(std::equal(members[i].data.begin(), members[i].data.end(), starts[i])) << "all, member " << i;

  // The same file through the independent reading and liblzma.
  zrk_oracle::archive parsed;
  std::string error;
  ASSERT_TRUE(zrk_oracle::read_archive(vexl_test::read_file(path), parsed, error)) << error;
  ASSERT_EQ(parsed.members.size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(parsed.members[i].name, members[i].name);
    EXPECT_TRUE(parsed.members[i].data == members[i].data) << "liblzma, member " << i;
  }
}

}  // namespace zrk_test
