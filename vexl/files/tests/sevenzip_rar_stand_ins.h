// Outside archivers on a test's search path: the real "7za" behind a script
// that logs each call, and a stand-in "unrar" (none is installed here) that
// takes the arguments vexl gives the real one and extracts stored members
// through p7zip's "7z".
#pragma once

#include <string>
#include <vector>

namespace stand_ins {

// Sets PATH for as long as it lives and puts the old value back.
class search_path {
 public:
  explicit search_path(const std::string& value);
  ~search_path();
  search_path(const search_path&) = delete;
  search_path& operator=(const search_path&) = delete;

 private:
  std::string old_;
  bool had_old_;
};

// The program's absolute path through the current PATH; empty when absent.
std::string find_program(const std::string& name);

// A "7za" in bin_dir that runs the real one and appends to `log`, for every
// extraction ("e"), its working directory, that directory's mode, its
// arguments and the names it left there.
void logging_7za(const std::string& bin_dir, const std::string& log);

// An "unrar" in bin_dir. It exits 7 unless called as
//   unrar e -inul -y -p- -- ARCHIVE NAME
// and then, like the real one, extracts NAME without its directory part
// into the working directory: exit 0, or 3 when it cannot. It logs like
// logging_7za. Its behaviour can be changed through STAND_IN_UNRAR:
// "exit N" (exit with N, extracting nothing), "link" (leave a symbolic link
// under the member's base name), "nothing" (extract nothing, exit 0),
// "status1" (extract, then exit 1), "empty1" (leave an empty file under the
// member's base name, exit 1).
void unrar(const std::string& bin_dir, const std::string& log);

struct logged_call {
  std::string dir;
  std::string mode;
  std::vector<std::string> arguments;
  std::vector<std::string> left;  // names in the directory after the call
};

// The calls in a log, oldest first.
std::vector<logged_call> read_log(const std::string& log);

}  // namespace stand_ins
