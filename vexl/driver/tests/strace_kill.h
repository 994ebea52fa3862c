// Stops the program at a chosen system call through strace, leaving on disk
// what a crash or a power cut at that moment would leave, or makes that
// call fail as a failing disk would. The moment is found by a first, traced
// run rather than counted by hand, so that a change in what the program
// writes before it does not move it.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace program_test {

inline bool have_strace() { return vexl_test::run_shell("command -v strace > /dev/null 2>&1") == 0; }

// LeakSanitizer stops the process with a tracer of its own at exit, which
// strace already is.
const std::string without_leak_check = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"";

// A prefix for run_vexl_in that logs each of `calls` (comma separated)
// with the paths of its descriptors (strace -y) into log.
inline std::string traced_into(const std::string& log, const std::string& calls) {
  return without_leak_check + " strace -y -o " + vexl_test::shell_quote(log) + " -e trace=" + calls +
         " -e signal=none";
}

// A prefix for run_vexl_in that kills the program at the when-th call of
// each of `calls` (strace counts each call on its own).
inline std::string killed_at(const std::string& calls, int when) {
  return without_leak_check + " strace -o /dev/null -e trace=" + calls + " -e signal=none -e inject=" + calls +
         ":signal=SIGKILL:when=" + std::to_string(when);
}

// A prefix for run_vexl_in under which the when-th call of `call` fails
// with `error` (an errno name such as EIO) without being made.
inline std::string failing_at(const std::string& call, int when, const std::string& error) {
  return without_leak_check + " strace -o /dev/null -e trace=" + call + " -e signal=none -e inject=" + call +
         ":error=" + error + ":when=" + std::to_string(when);
}

struct traced_call {
  std::string name;  // empty when there was none
  int number = 0;    // among the calls of that name, from 1
};

// The calls in a traced_into log whose first argument is a descriptor of a
// file under dir, in order.
inline std::vector<traced_call> calls_into(const std::string& log, const std::string& dir) {
  std::ifstream in(log);
  std::map<std::string, int> counts;
  std::vector<traced_call> calls;
  for (std::string line; std::getline(in, line);) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.find_first_of(" +-") < paren) continue;  // a signal or an exit
    const std::string name = line.substr(0, paren);
    const int number = ++counts[name];
    const std::size_t open = line.find('<', paren), comma = line.find(',', paren);
    if (open != std::string::npos && open < comma && line.compare(open + 1, dir.size() + 1, dir + "/") == 0)
      calls.push_back({name, number});
  }
  return calls;
}

// The first of them.
inline traced_call first_call_into(const std::string& log, const std::string& dir) {
  const std::vector<traced_call> calls = calls_into(log, dir);
  return calls.empty() ? traced_call{} : calls.front();
}

}  // namespace program_test
