// Compresses arbitrary bytes with settings taken from the first bytes and
// checks that they decode back unchanged.
#include <cstdint>
#include <vector>

#include "tests/support/fuzz_check.h"
#include "zrk/lzma_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Settings come from the first three bytes: algorithm 0 to 2, fast bytes 2 to 273, dictionary a
  // power of two from 1 byte to 1 MiB.
  std::uint32_t algorithm = data[0] % 3;
  std::uint32_t fast_bytes = 2 + data[1] % 272;
  std::uint32_t dictionary = 1u << (data[2] % 21);
  const unsigned char* input = data + 3;
  std::uint32_t n = static_cast<std::uint32_t>(size - 3);

  std::vector<unsigned char> packed(n + n / 2 + 64);
  std::uint32_t packed_size = static_cast<std::uint32_t>(packed.size());
  // packed_size goes in as the room and comes back as the stream's length, so the decode reads
  // only the bytes written.
  FUZZ_CHECK(lzma_encode_buffer(input, n, packed.data(), packed_size, algorithm, dictionary,
                                fast_bytes));
  std::vector<unsigned char> back(n);
  FUZZ_CHECK(lzma_decode_buffer(packed.data(), packed_size, back.data(), n));
  for (std::uint32_t i = 0; i < n; ++i)
    FUZZ_CHECK(back[i] == input[i]);
  return 0;
}
