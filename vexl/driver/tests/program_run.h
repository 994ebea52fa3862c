// Runs the real vexl program on files in a directory and collects what it
// printed, for the tests that go through the whole program.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// The run time depends on the machine's load: every run-time line reads as
// a quick one. (No std::regex: GCC's warns under the sanitizer build.)
inline std::string as_quick_run(std::string err) {
  const std::string head = " Ran for ", tail = " seconds.";
  for (std::size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::size_t from = at + head.size(), end = err.find(tail, from);
    if (end == std::string::npos) break;
    const std::string middle = err.substr(from, end - from);
    unsigned h = 0, m = 0, s = 0;
    int used = -1;
    if (std::sscanf(middle.c_str(), "%u hours %u minutes %u%n", &h, &m, &s, &used) == 3 &&
        used == static_cast<int>(middle.size()))
      err.replace(from, end - from, "0 hours 0 minutes 0");
  }
  return err;
}

// Runs vexl in dir; prefix goes before the program (a user switch, limits),
// input is read as its standard input.
inline run_result run_vexl_in(const std::string& dir, const std::string& arguments, const std::string& prefix = "",
                              const std::string& input = "/dev/null") {
  using vexl_test::shell_quote;
  vexl_test::temp_dir io;
  run_result r;
  r.status = vexl_test::run_shell("cd " + shell_quote(dir) + " && " + prefix + " " + shell_quote(VEXL_PROGRAM) + " " +
                                  arguments + " <" + shell_quote(input) + " >" + io.file("out") + " 2>" + io.file("err"));
  r.out = text_of(io.file("out"));
  r.err = as_quick_run(text_of(io.file("err")));
  return r;
}

const std::string banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";
const std::string run_time_line = "\n Ran for 0 hours 0 minutes 0 seconds.\n";

// What a run writes to standard error around its own messages.
inline std::string err_with(const std::string& messages) { return banner + messages + run_time_line; }

// Starts vexl in dir with `arguments`, standard input the read end of a pipe
// whose write end is returned, output into io's "out" and "err".
inline pid_t start_vexl_fed_by_pipe(const std::string& dir, const vexl_test::temp_dir& io,
                                    const std::vector<const char*>& arguments,
                                    int& feed) {
  vexl_test::write_file(io.file("out"), {});
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int out = open(io.file("out").c_str(), O_WRONLY);
    const int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(ends[0], 0);
    dup2(out, 1);
    dup2(err, 2);
    close(ends[1]);
    std::vector<char*> argv{const_cast<char*>(VEXL_PROGRAM)};
    for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    execv(VEXL_PROGRAM, argv.data());
    _exit(121);
  }
  close(ends[0]);
  feed = ends[1];
  return pid;
}

}  // namespace program_test
