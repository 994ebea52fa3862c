// Helpers for the archive tests: writing a set of members with our writer
// and checking what our reader and the independent reading make of it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zrk/tests/lzma_test_data.h"
#include "zrk/zrk_format.h"

namespace zrk_test {

using bytes = std::vector<unsigned char>;

struct test_member {
  std::string name;
  bytes data;
  std::string comment;
};

// 12 May 2023, 14:30:10 local time.
std::time_t fixed_time();

// CRC-32 by zlib.
std::uint32_t crc_of(const bytes& data);

// Writes the members with zrk_writer and finishes the archive.
void write_archive(const std::string& path, int level, std::uint32_t chunk_size,
                   const std::vector<test_member>& members);

// The zrk_errors a call throws, or nothing when it returns.
template <typename F>
std::optional<ZRK::zrk_errors> error_of(F&& f) {
  try {
    f();
  } catch (ZRK::zrk_errors e) {
    return e;
  }
  return std::nullopt;
}

// Runs body in a child process, optionally as the unprivileged user 65534
// and with a file size limit (SIGXFSZ ignored, so writes past it fail);
// returns body's result, or -1 when the child did not exit normally.
int in_child(const std::function<int()>& body, bool as_nobody = false, long file_size_limit = 0);

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> dir_entries(const std::string& dir);

// Opens the archive with zrk_reader and checks the listing, every member
// extracted by index, by name (first of its name) and all at once, each
// into a buffer of exactly the needed size; then checks the independent
// reading of the same file. Failures are reported under `what`. The
// members' times are those write_archive gives unless check_time is false.
void expect_reads_back(const std::string& path, const std::vector<test_member>& members,
                       const std::string& what, bool check_time = true);

}  // namespace zrk_test
