// Any bytes as a loaded file: the analysis steps must stay inside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vexl/analysis/tests/analysis_steps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x800200) return 0;
  std::vector<unsigned char> file(data, data + size);
  analysis_test::analyse(file);
  return 0;
}
