#include "vexl/driver/path_lines.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>

#include "vexl/driver/interrupt_guard.h"

namespace {

// Descriptor 0 behind a plain buffer. std::cin's own stdio-bound buffer
// cannot tell whether a line is already buffered, so a wait on the
// descriptor could sleep with the answer at hand.
class standard_input_buffer : public std::streambuf {
 public:
  // While set, a wait for input gives up (as at the end of the input) once
  // an interrupt has been recorded.
  bool stop_on_interrupt = false;

 protected:
  int_type underflow() override {
    if (gptr() == egptr()) {
      const ssize_t got = fill();
      if (got <= 0) return traits_type::eof();
      setg(buffer_, buffer_, buffer_ + got);
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  ssize_t fill() {
    for (;;) {
      if (stop_on_interrupt) {
        if (interrupted()) return 0;
        // poll, unlike read, is never restarted after a signal, and its
        // time limit covers a signal that came just before it.
        pollfd readable{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&readable, 1, 100);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
      }
      const ssize_t got = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
      if (got >= 0 || errno != EINTR) return got;
    }
  }

  char buffer_[4096];
};

standard_input_buffer input_buffer;

}  // namespace

std::vector<std::string> read_path_lines() {
  std::cin.rdbuf(&input_buffer);
  input_buffer.stop_on_interrupt = true;
  std::vector<std::string> paths;
  std::string line;
  while (std::getline(std::cin, line) && !line.empty()) paths.push_back(line);
  input_buffer.stop_on_interrupt = false;
  return paths;
}
