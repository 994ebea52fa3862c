/*
 * Writes shell scripts that stand in for the archivers vexl calls, and parses the log they append
 * to. logging_7za and unrar each resolve a p7zip program through the current PATH while writing.
 * Each bakes that program's path and the log path into its script and ends the script with
 * log_lines, which appends one record per call. read_log turns those records back into logged_call
 * values. search_path changes PATH for the lifetime of one object.
 */
#include "vexl/files/tests/sevenzip_rar_stand_ins.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace stand_ins {

namespace {

// Appended to both scripts: one record per call, fields one per line.
const char* const log_lines =
    "{ printf 'call\\n'; printf 'dir %s\\n' \"$(pwd)\"; printf 'mode %s\\n' \"$(stat -c %a .)\"\n"
    "  for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done\n"
    "  for f in * .[!.]*; do if [ -e \"$f\" ] || [ -L \"$f\" ]; then printf 'left %s\\n' \"$f\"; fi; done\n"
    "} >>\"$LOG\"\n";

void write_script(const std::string& path, const std::string& text) {
  // The stream is closed before it is checked, so a failed flush counts as a failure. Mode 0755
  // makes the script runnable.
  std::ofstream out(path, std::ios::trunc);
  out << text;
  out.close();
  if (!out || chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace

search_path::search_path(const std::string& value) {
  const char* old = std::getenv("PATH");
  // Whether PATH was set is kept apart from its value, so the destructor can unset it rather than
  // leave it set to an empty string.
  had_old_ = old != nullptr;
  if (had_old_) old_ = old;
  setenv("PATH", value.c_str(), 1);
}

search_path::~search_path() {
  if (had_old_)
    setenv("PATH", old_.c_str(), 1);
  else
    unsetenv("PATH");
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry means the current directory. PATH "/opt/bin::/usr/bin" tries /opt/bin/7za,
    // ./7za and /usr/bin/7za in that order, and the first executable one wins.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

void logging_7za(const std::string& bin_dir, const std::string& log) {
  // The script runs the real program first, keeps its exit status and logs afterwards, so the
  // names it records are those the extraction left behind. Only calls whose first argument is "e"
  // are logged.
  const std::string real = find_program("7za");
  if (real.empty()) throw std::runtime_error("7za (p7zip-full) is needed");
  write_script(bin_dir + "/7za", "#!/bin/sh\nLOG='" + log + "'\n'" + real +
                                     "' \"$@\"\nstatus=$?\n"
                                     "if [ \"$1\" = e ]; then\n" +
                                     log_lines + "fi\nexit $status\n");
}

void unrar(const std::string& bin_dir, const std::string& log) {
  const std::string seven_z = find_program("7z");
  if (seven_z.empty()) throw std::runtime_error("7z (p7zip-full) is needed");
  // "$6" is the archive and "$7" the member. A failed 7z run gives status 3, and "status1"
  // overrides the status only after the extraction has run. For "exit N" the text after "exit "
  // becomes the status.
  write_script(bin_dir + "/unrar",
               "#!/bin/sh\nLOG='" + log + "'\n" +
                   "if [ $# -ne 7 ] || [ \"$1\" != e ] || [ \"$2\" != -inul ] || [ \"$3\" != -y ] ||\n"
                   "   [ \"$4\" != -p- ] || [ \"$5\" != -- ]; then exit 7; fi\n"
                   "base=$(basename -- \"$7\")\n"
                   "status=0\n"
                   "case \"$STAND_IN_UNRAR\" in\n"
                   "  exit*) status=${STAND_IN_UNRAR#exit } ;;\n"
                   "  link) ln -s /etc/passwd \"./$base\" ;;\n"
                   "  nothing) ;;\n"
                   "  empty1) : >\"./$base\"; status=1 ;;\n"
                   "  other) printf 'not the member' >\"./$base\" ;;\n"
                   "  *) '" + seven_z + "' e -y -spd -- \"$6\" \"$7\" >/dev/null 2>&1 || status=3\n"
                   "     if [ \"$STAND_IN_UNRAR\" = status1 ]; then status=1; fi ;;\n"
                   "esac\n" +
                   log_lines + "exit $status\n");
}

std::vector<logged_call> read_log(const std::string& log) {
  // A "call" line starts a record, and lines before the first one are dropped. The key ends at the
  // first space and the rest is the value, so names with spaces survive, and a line without a
  // space gives an empty value. Unknown keys are ignored.
  std::vector<logged_call> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line == "call") {
      calls.emplace_back();
    } else if (!calls.empty()) {
      const std::size_t space = line.find(' ');
      const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
      if (key == "dir") calls.back().dir = value;
      if (key == "mode") calls.back().mode = value;
      if (key == "arg") calls.back().arguments.push_back(value);
      if (key == "left") calls.back().left.push_back(value);
    }
  }
  return calls;
}

}  // namespace stand_ins
