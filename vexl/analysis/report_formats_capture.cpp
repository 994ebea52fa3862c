#include "vexl/analysis/report_formats_capture.h"

#include <sstream>

namespace {

struct value_capture {
  std::stringbuf text;
  std::ostream* stream = nullptr;  // the stream whose buffer is swapped
  std::streambuf* own_buffer = nullptr;
};

// Never destroyed: should the process end while a report stream (standard
// output) still writes here, its flush at exit must find a live buffer.
value_capture& capture() {
  static value_capture* const c = new value_capture;
  return *c;
}

void swap_buffer(std::ostream& out, std::streambuf* buffer) {
  const std::ios_base::iostate state = out.rdstate();
  out.rdbuf(buffer);  // clears the state, which must survive
  out.clear(state);
}

void give_back(value_capture& c) {
  swap_buffer(*c.stream, c.own_buffer);
  c.stream = nullptr;
  c.own_buffer = nullptr;
}

}  // namespace

void begin_value_capture(std::ostream& out) {
  value_capture& c = capture();
  if (c.stream == &out) return;
  if (c.stream) give_back(c);
  c.text.str(std::string());
  c.stream = &out;
  c.own_buffer = out.rdbuf();
  swap_buffer(out, &c.text);
}

std::string end_value_capture(std::ostream& out) {
  value_capture& c = capture();
  if (c.stream != &out) return std::string();
  std::string text = c.text.str();
  c.text.str(std::string());
  give_back(c);
  return text;
}
