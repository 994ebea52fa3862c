/*
 * Shared helpers for the file layer's tests. error_in_child chains the pieces: error_code turns a
 * thrown file_errors into a value and exit_status_of maps it to its index in every_code. in_child
 * carries that index out of a forked child as the exit status, and the parent maps it back through
 * the same table. operator<< uses that table for names. loader_setup swaps the loaders' global
 * buffer, size check and by_extension for the life of one object.
 */
#include "vexl/files/tests/test_images.h"

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/temp_dir.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"

namespace {

struct named_code {
  file_errors code;
  const char* name;
};

// Every code once; a code's place here is its exit status from a child.
constexpr named_code every_code[] = {
    {file_errors::none, "none"},
    {file_errors::cannot_open, "cannot_open"},
    {file_errors::implausible_size, "implausible_size"},
    {file_errors::exceeds_buffer, "exceeds_buffer"},
    {file_errors::no_valid_member, "no_valid_member"},
    {file_errors::extraction_failed, "extraction_failed"},
    {file_errors::write_failed, "write_failed"},
    {file_errors::copy_target_failed, "copy_target_failed"},
    {file_errors::source_not_removed, "source_not_removed"},
    {file_errors::too_large_to_rewrite, "too_large_to_rewrite"},
    {file_errors::would_be_too_large, "would_be_too_large"},
};
// Eleven codes, so a child reporting a code exits with a status from 0 to 10.
constexpr int code_count = sizeof every_code / sizeof every_code[0];

}  // namespace

// A value missing from the table records a failure and prints as "none", since exit_status_of then
// gives 0.
std::ostream& operator<<(std::ostream& out, file_errors code) {
  return out << "file_errors::" << every_code[files_test::exit_status_of(code)].name;
}

namespace files_test {

int exit_status_of(file_errors code) {
  for (int i = 0; i < code_count; ++i)
    if (every_code[i].code == code) return i;
  ADD_FAILURE() << "a file_errors value outside the list of codes";
  return 0;
}

bytes make_image(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  bytes out;
  out.reserve(size);
  while (out.size() < size) {
    // Kind 0 is one repeated byte, kind 1 a repeated eight-byte pattern, and kinds 2 and 3 noise,
    // so about half the stretches are noise. Each stretch is 16 to 527 bytes, and the resize trims
    // the last one. mt19937's sequence is fixed by the standard, so a seed gives the same image on
    // any platform. Size 0 gives an empty image.
    unsigned kind = gen() % 4;
    std::size_t run = 16 + gen() % 512;
    if (kind == 0) {
      out.insert(out.end(), run, static_cast<unsigned char>(gen()));
    } else if (kind == 1) {
      unsigned char pattern[8];
      for (auto& p : pattern) p = static_cast<unsigned char>(gen());
      for (std::size_t i = 0; i < run; ++i) out.push_back(pattern[i % 8]);
    } else {
      for (std::size_t i = 0; i < run; ++i) out.push_back(static_cast<unsigned char>(gen()));
    }
  }
  out.resize(size);
  return out;
}

bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  bytes out(size);
  for (auto& b : out) b = static_cast<unsigned char>(gen());
  return out;
}

// The old values are taken in the initialiser list, before the body overwrites them. load_buffer
// then points into this object's vector, so it is valid only while the object lives.
loader_setup::loader_setup(std::uint32_t capacity)
    : buffer(capacity),
      old_data_(load_buffer.data),
      old_capacity_(load_buffer.capacity),
      old_check_(size_check),
      old_by_extension_(by_extension) {
  load_buffer.data = buffer.data();
  load_buffer.capacity = capacity;
  size_check = default_size_check;
  by_extension = 1;
}

loader_setup::~loader_setup() {
  load_buffer.data = old_data_;
  load_buffer.capacity = old_capacity_;
  size_check = old_check_;
  by_extension = old_by_extension_;
}

file_errors plausible_size_check(std::uint32_t size) {
  // With the default capacity, 1023 bytes is refused, 1024 is accepted, and anything above the
  // capacity is refused.
  return size < 1024 || size > load_buffer.capacity ? file_errors::implausible_size : file_errors::none;
}

bytes loaded(const rom_file& rom) { return bytes(rom.data, rom.data + rom.size); }

// Only file_errors is caught; any other exception passes through.
file_errors error_code(const std::function<void()>& body) {
  try {
    body();
  } catch (file_errors e) {
    return e;
  }
  return file_errors::none;
}

void sh(const std::string& command) {
  ASSERT_EQ(vexl_test::run_shell(command), 0) << command;
}

int in_child(const std::function<int()>& body, bool as_nobody, long file_size_limit) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The limit is set before rights are dropped. Groups go before the gid, and the gid before the
    // uid, because after setuid the child may no longer change them. Statuses 250, 251 and 253
    // mark a failed limit, a failed switch and an escaping exception. _exit skips the child's exit
    // handlers.
    if (file_size_limit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(250);
    }
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(251);
    int result = 252;
    try {
      result = body();
    } catch (...) {
      result = 253;
    }
    _exit(result);
  }
  int status = 0;
  // A failed wait and a child ended by a signal both give -1.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

file_errors error_in_child(const std::function<void()>& body, bool as_nobody, long file_size_limit) {
  const int status = in_child([&] { return exit_status_of(error_code(body)); }, as_nobody, file_size_limit);
  // The reserved statuses and -1 fall outside 0 to 10 and are reported as a failure.
  if (status >= 0 && status < code_count) return every_code[status].code;
  ADD_FAILURE() << "the child ended with " << status << ", not with a code";
  return file_errors::none;
}

void give_to_nobody(const std::string& path) {
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
}

std::vector<std::string> dir_entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened gives an empty list. Sorting makes the result comparable
  // with a literal list.
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace files_test
