// A folder on another file system than a test's own, for moves that cannot
// rename and must copy.
#pragma once

#include <string>

namespace vexl_test {

class other_file_system {
 public:
  // As root, a tmpfs of `size` (a mount option such as "16m") mounted on a
  // new folder inside `inside`; otherwise a new folder under /dev/shm when
  // that is another device than `inside`; otherwise none (see why_not).
  explicit other_file_system(const std::string& inside, const std::string& size = "16m");
  ~other_file_system();
  other_file_system(const other_file_system&) = delete;
  other_file_system& operator=(const other_file_system&) = delete;

  bool available() const { return !path_.empty(); }
  // The folder; empty when none could be had.
  const std::string& path() const { return path_; }
  // Why there is none, for a skip message.
  const std::string& why_not() const { return why_not_; }
  // Whether the folder is a tmpfs of the size asked for.
  bool sized() const { return mounted_; }

 private:
  std::string path_;
  std::string why_not_;
  bool mounted_ = false;
};

}  // namespace vexl_test
