/*
 * Forks a child that runs the body with standard output and error redirected into files in a
 * temporary folder, waits for it, and returns its exit status or ending signal with the captured
 * text.
 */
#include "vexl/driver/tests/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "tests/support/temp_dir.h"

namespace driver_test {

child_outcome run_in_child(const std::function<void()>& body) {
  vexl_test::temp_dir dir;
  const std::string out_path = dir.file("out"), err_path = dir.file("err");
  // Flushed before the fork so text still buffered in the parent is not written a second time by
  // the child.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) _exit(120);
    body();
    std::cout.flush();
    _exit(121);  // the body was expected to end the process
  }
  child_outcome outcome;
  int status = 0;
  // A failed fork or wait returns the defaults: exit_status -1, signal 0 and no text.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  const auto out = vexl_test::read_file(out_path), err = vexl_test::read_file(err_path);
  outcome.out.assign(out.begin(), out.end());
  outcome.err.assign(err.begin(), err.end());
  return outcome;
}

}  // namespace driver_test
