// Feeds arbitrary bytes to the decoder: the first two bytes give the output
// size (the top bit picks a bounded block or an unbounded sink), the rest is
// the stream (header included). Any outcome but a crash,
// a hang or a write outside the output is fine.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fuzz_check.h"
#include "zrk/lzma_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool unbounded = (data[0] & 0x80) != 0;
  std::uint32_t out_size = std::uint32_t(data[0] & 0x7F) << 8 | data[1];
  std::vector<unsigned char> stream(data + 2, data + size);
  // Dictionaries above 64 KB and literal tables above 16 coders only cost
  // allocation and set-up time here (the sanitizer poisons every byte of a
  // freed window); the unit tests cover them.
  for (std::size_t i = 1; i < 3 && i < stream.size(); ++i) stream[i] = 0;
  if (!stream.empty() && stream[0] < 225 && stream[0] % 9 + stream[0] / 9 % 5 > 4) stream[0] = 0x5D;

  if (!unbounded) {
    std::vector<unsigned char> out(out_size + 16, 0xA5);
    lzma_decode_buffer(stream.data(), static_cast<std::uint32_t>(stream.size()), out.data(),
                       out_size);
    for (std::size_t i = out_size; i < out.size(); ++i)
      FUZZ_CHECK(out[i] == 0xA5);
    return 0;
  }

  // Into a sink without limit: at most one item's length past the size.
  std::string text;
  ISequentialInStream_Array in(stream.data(), static_cast<std::uint32_t>(stream.size()));
  ISequentialOutStream_String sink(text);
  lzma_decode_stream(in, static_cast<std::uint32_t>(stream.size()), sink, out_size);
  FUZZ_CHECK(text.size() <= std::size_t(out_size) + 272);
  return 0;
}
