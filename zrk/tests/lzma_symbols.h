// Hand-made LZMA streams for decoder edge cases, and a small independent
// reader that lists the items of a stream (lc 3, lp 0, pb 2) so tests can see
// how the encoder parsed its input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zrk/lzma_range_encoder.h"

namespace lzma_test {

enum class item_kind { literal, match, repeat, short_repeat };

struct lzma_item {
  item_kind kind;
  std::uint32_t length;    // 1 for literals and short repeats
  std::uint32_t distance;  // minus one, as coded; repeats: the distance used
  std::uint32_t index;     // repeat index
};

// Writes chosen items with the published model (lc 3, lp 0, pb 2).
class stream_builder {
 public:
  explicit stream_builder(std::uint32_t dictionary);
  ~stream_builder();
  void literal(unsigned char byte);
  void match(std::uint32_t distance, std::uint32_t length);  // distance minus one
  void repeat(std::uint32_t index, std::uint32_t length);
  void short_repeat();
  // Header and flushed range coder.
  std::vector<unsigned char> finish();

 private:
  struct model;
  std::unique_ptr<model> m;
};

// Items of a stream that decodes to `size` bytes; stops early at a bad
// distance.
std::vector<lzma_item> read_items(const std::vector<unsigned char>& stream, std::uint64_t size);

}  // namespace lzma_test
