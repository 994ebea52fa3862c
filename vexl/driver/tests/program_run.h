// Runs the real vexl program on files in a directory and collects what it
// printed, for the tests that go through the whole program.
#pragma once

#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace program_test {

struct run_result {
  int status = -1;
  std::string out, err;
};

inline std::string text_of(const std::string& path) {
  const auto b = vexl_test::read_file(path);
  return std::string(b.begin(), b.end());
}

// Runs vexl in dir; prefix goes before the program (a user switch, limits).
inline run_result run_vexl_in(const std::string& dir, const std::string& arguments, const std::string& prefix = "") {
  using vexl_test::shell_quote;
  vexl_test::temp_dir io;
  run_result r;
  r.status = vexl_test::run_shell("cd " + shell_quote(dir) + " && " + prefix + " " + shell_quote(VEXL_PROGRAM) + " " +
                                  arguments + " </dev/null >" + io.file("out") + " 2>" + io.file("err"));
  r.out = text_of(io.file("out"));
  // The run time depends on the machine's load: every run reads as a quick one.
  r.err = std::regex_replace(text_of(io.file("err")), std::regex(" Ran for \\d+ hours \\d+ minutes \\d+ seconds\\."),
                             " Ran for 0 hours 0 minutes 0 seconds.");
  return r;
}

const std::string banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";
const std::string run_time_line = "\n Ran for 0 hours 0 minutes 0 seconds.\n";

// What a run writes to standard error around its own messages.
inline std::string err_with(const std::string& messages) { return banner + messages + run_time_line; }

}  // namespace program_test
