// The encoder's input window and its binary-tree match finder keyed by the
// next two bytes.
//
// Positions are unsigned 32-bit counts; a slide moves the bytes (and the tree
// links) together with their base, so stored positions keep their values.
// Real data starts at position 1, leaving 0 to mean "no position".
#pragma once

#include <cstdint>

#include "zrk/lzma_error.h"
#include "zrk/sequential_stream.h"

namespace NStream {
namespace NWindow {

class CIn {
 public:
  CIn() = default;
  CIn(const CIn&) = delete;
  CIn& operator=(const CIn&) = delete;

  virtual void before_slide() {}
  virtual void after_slide() {}
  // Reads more input; none, or stream_failed.
  virtual lzma_error refill();
  virtual ~CIn();

  void create(std::uint32_t keep_before, std::uint32_t keep_after, std::uint32_t reserve);
  lzma_error init(ISequentialInStream& in);
  // Moves one position on, reading and sliding as needed; failures are thrown (lzma_error).
  void advance() {
    if (++position > position_limit) move_window();
    if (position >= position_ceiling) rebase();
  }

  // The byte at a position the window holds.
  const unsigned char* at(std::uint32_t pos) const { return buffer_base + (pos - base_position); }
  std::uint32_t available() const { return stream_position - position; }
  bool stream_ended() const { return ended; }
  const unsigned char* buffer() const { return buffer_base; }

  std::uint32_t block_size = 0;
  std::uint32_t position = 0;
  std::uint32_t position_limit = 0;
  std::uint32_t stream_position = 0;
  std::uint32_t keep_before = 0;
  std::uint32_t keep_after = 0;
  std::uint32_t reserve = 0;
  // Position at which stored positions are moved down; only tests lower it.
  std::uint32_t position_ceiling = 0x7FFFFFFF;

 protected:
  void slide();
  void release_window();

  unsigned char* buffer_base = nullptr;
  ISequentialInStream* stream = nullptr;
  bool ended = false;
  // Position of buffer_base[0]; stands for the movable base pointer.
  std::uint32_t base_position = 0;
  // Highest position whose keep-after bytes still fit in the allocation.
  std::uint32_t last_safe_position() const {
    return base_position + (block_size - keep_after);
  }

 private:
  void move_window();
  virtual void rebase() {}
};

}  // namespace NWindow
}  // namespace NStream

namespace NBT2 {

class CInTree : public NStream::NWindow::CIn {
 public:
  CInTree() = default;
  ~CInTree() override;

  void after_slide() override;

  // Sizes window and tree; none, block_too_large or no_memory.
  lzma_error create(std::uint32_t history, std::uint32_t extra_history, std::uint32_t match_limit,
             std::uint32_t extra_lookahead);
  lzma_error init(ISequentialInStream& in);

  // Longest match at the current position (0 or 2..match limit); for each
  // length from 2 up to it, distances[length] gets its distance minus one.
  std::uint32_t find_matches(std::uint32_t* distances);
  // Indexes the current position without reporting.
  void skip_position();

  std::uint32_t history_size = 0;
  std::uint32_t match_limit = 0;
  std::uint32_t cut_value = 255;

 private:
  void release_tree();
  void rebase() override;
  template <bool report>
  std::uint32_t search(std::uint32_t* distances);

  std::uint32_t* heads = nullptr;
  std::uint32_t* links = nullptr;  // two per position, from link_base_position on
  std::uint32_t link_base_position = 0;
  // The last search's position, the distance of its first candidate and how
  // many bytes agreed there (0: none). When the next position meets the same
  // distance first, all but one of those bytes are known to agree again,
  // which spares most of the comparing along runs of one byte.
  std::uint32_t last_search_position = 0;
  std::uint32_t last_first_distance = 0;
  std::uint32_t last_first_length = 0;
};

class CMatchFinderBinTree : public CInTree {};

}  // namespace NBT2
