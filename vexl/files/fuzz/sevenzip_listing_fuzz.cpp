// Any text as a "7za l" listing: the parser must stay inside the text, and
// every entry it yields must come from one member line of it.
#include <cstdint>
#include <string>

#include "tests/support/fuzz_check.h"
#include "vexl/files/sevenzip_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const archive_listing_entry& e : parse_7za_listing(text)) {
    FUZZ_CHECK(!e.name.empty() && e.name.size() <= 4096 && e.name.find('\n') == std::string::npos);
    FUZZ_CHECK(text.find(e.name) != std::string::npos);
  }
  return 0;
}
