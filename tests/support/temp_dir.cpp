/*
 * Creates a private scratch directory under $TMPDIR, or /tmp when it is unset, and deletes it
 * through the shell when the object is destroyed. The file also holds whole-file read and write
 * helpers and a shell runner, whose exit-status handling and quoting the destructor itself uses.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vexl_test {

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/vexl-test-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer that &tmpl[0] gives. On
  // failure it throws before path_ is set, so no destructor runs.
  if (mkdtemp(&tmpl[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp creates the directory with mode 0700; this widens it to 0755, and a failure here is
  // ignored.
  chmod(tmpl.c_str(), 0755);
  path_ = tmpl;
}

temp_dir::~temp_dir() {
  // chmod first so that tests which made parts unreadable still clean up.
  run_shell("chmod -R u+rwx " + shell_quote(path_) + " 2>/dev/null; rm -rf " + shell_quote(path_));
}

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<unsigned char>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow a symlink, so a dangling link still counts as an existing file.
  return lstat(path.c_str(), &st) == 0;
}

int run_shell(const std::string& command) {
  int status = std::system(command.c_str());
  // Gives -1 when system itself failed or the child ended by a signal; otherwise gives the child's
  // exit code.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Wraps the text in single quotes and turns each quote inside into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace vexl_test
