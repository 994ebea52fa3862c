// Feeds arbitrary bytes to the IPS parser, shifts what it accepts both ways
// and checks that what would be written parses back to the same records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "patchshift/ips_patch.h"
#include "tests/support/fuzz_check.h"

using namespace patchshift;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ips_patch patch;
  patch.bytes.assign(data, data + size);
  std::string problem;
  if (parse_patch(patch, problem) != parse_ok) return 0;

  for (std::int32_t delta : {512, -512}) {
    ips_patch shifted = patch;
    shift_offsets(shifted, delta);
    ips_patch written;
    if (!encode_patch(shifted, written.bytes, problem)) continue;
    FUZZ_CHECK(parse_patch(written, problem) == parse_ok);
    FUZZ_CHECK(written.segments.size() <= patch.segments.size());
    if (delta > 0) {
      // Nothing is cut on the way up, and coming back down restores every record.
      FUZZ_CHECK(written.segments.size() == patch.segments.size());
      shift_offsets(written, -delta);
      std::vector<unsigned char> back, canonical;
      FUZZ_CHECK(encode_patch(written, back, problem) && encode_patch(patch, canonical, problem));
      FUZZ_CHECK(back == canonical);
    }
  }
  return 0;
}
