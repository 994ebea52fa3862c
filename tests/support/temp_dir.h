// A private scratch directory for one test, removed with its contents.
#pragma once

#include <string>
#include <vector>

namespace vexl_test {

class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures built in tests.
std::vector<unsigned char> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<unsigned char>& data);
bool file_exists(const std::string& path);

// Runs a shell command line, returns its exit status (-1 when it did not exit).
int run_shell(const std::string& command);

// Quotes a text for /bin/sh.
std::string shell_quote(const std::string& text);

}  // namespace vexl_test
