// Helpers shared by the file layer's tests: synthetic images, a loaders'
// buffer that is put back after each test, the oracle tools, and running a
// piece of a test in a child process with fewer rights or a file size limit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "vexl/files/file_errors.h"
#include "vexl/files/rom_file.h"

// The enumerator's name, so that a failed comparison shows which code came.
std::ostream& operator<<(std::ostream& out, file_errors code);

namespace files_test {

using bytes = std::vector<unsigned char>;

// A ROM-like image: stretches of repeated bytes, short patterns and noise,
// so that it compresses about as much as a real one. The same seed gives the
// same bytes.
bytes make_image(std::size_t size, unsigned seed);

// Incompressible bytes.
bytes random_bytes(std::size_t size, unsigned seed);

// Points load_buffer at a buffer of its own with the given capacity and
// puts back load_buffer, size_check and by_extension when it ends.
class loader_setup {
 public:
  explicit loader_setup(std::uint32_t capacity = 0x600000 + 512);
  ~loader_setup();
  loader_setup(const loader_setup&) = delete;
  loader_setup& operator=(const loader_setup&) = delete;

  std::vector<unsigned char> buffer;

 private:
  unsigned char* old_data_;
  std::uint32_t old_capacity_;
  file_errors (*old_check_)(std::uint32_t);
  std::uint8_t old_by_extension_;
};

// A stand-in for the ROM-size rule: refuses with implausible_size what is
// smaller than 1 KiB or does not fit the buffer.
file_errors plausible_size_check(std::uint32_t size);

// The loaded bytes of a record.
bytes loaded(const rom_file& rom);

// Runs the body and returns the file_errors code it threw, or none.
file_errors error_code(const std::function<void()>& body);

// A code as a child's exit status (below 16), for error_in_child and
// children that report a code among other results.
int exit_status_of(file_errors code);

// Runs a shell command; fails the test when it does not exit with 0.
void sh(const std::string& command);

// Runs `body` in a forked child and returns its result (0..255), or -1 when
// the child did not exit normally. With `as_nobody` the child drops to user
// and group 65534 first; a non-zero `file_size_limit` caps the size of files
// it writes, with SIGXFSZ ignored so that writes past it simply fail.
int in_child(const std::function<int()>& body, bool as_nobody, long file_size_limit = 0);

// error_code of the body, run in a child as in_child runs it.
file_errors error_in_child(const std::function<void()>& body, bool as_nobody, long file_size_limit = 0);

// Gives a path to user 65534 (for tests that run as that user).
void give_to_nobody(const std::string& path);

// Names in a directory, "." and ".." left out, sorted.
std::vector<std::string> dir_entries(const std::string& dir);

}  // namespace files_test

// Tests of rights switch to user 65534, which only root can do; elsewhere
// (a developer's own account) they are skipped.
#define FILES_TEST_NEED_ROOT()                                      \
  do {                                                              \
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users"; \
  } while (0)
