// Runs a piece of test code in a forked child with its standard output and
// standard error captured, for code that ends the process.
#pragma once

#include <functional>
#include <string>

namespace driver_test {

struct child_outcome {
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  std::string out;       // standard output
  std::string err;       // standard error
};

child_outcome run_in_child(const std::function<void()>& body);

}  // namespace driver_test
