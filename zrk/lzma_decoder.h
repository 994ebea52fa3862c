// Decoder of LZMA streams in the system's own framing: a 5-byte properties
// header (lc/lp/pb byte, then the dictionary size big-endian) and a range
// coded stream without end marker, so the caller supplies the exact output
// size.
#pragma once

#include <cstdint>
#include <memory>

#include "zrk/lzma_error.h"
#include "zrk/lzma_model.h"
#include "zrk/sequential_stream.h"

namespace NStream {
namespace NWindow {

// Output history: keeps the last dictionary-size bytes addressable and hands
// decoded bytes to the stream a reserve-sized block at a time.
class COut {
 public:
  COut() = default;
  COut(const COut&) = delete;
  COut& operator=(const COut&) = delete;

  // Writes what is pending and moves the history to the buffer start.
  // Failures are thrown (stream_failed, short_write).
  virtual void flush_and_slide();
  virtual ~COut();

  void create(std::uint32_t keep_before, std::uint32_t keep_after, std::uint32_t reserve);
  void init(ISequentialOutStream& out);
  // Writes what is pending; none, stream_failed or short_write.
  lzma_error flush();

  unsigned char* buffer = nullptr;
  std::uint32_t pos = 0;
  std::uint32_t pos_limit = 0;
  std::uint32_t keep_before = 0;
  std::uint32_t keep_after = 0;
  std::uint32_t reserve = 0;
  std::uint32_t stream_pos = 0;
  std::uint32_t kept_size = 0;
  std::uint32_t slide_distance = 0;
  ISequentialOutStream* stream = nullptr;
};

}  // namespace NWindow
}  // namespace NStream

// The range decoder's byte source; reads the stream a buffer at a time and
// delivers zero bytes once the stream has ended.
class lzma_input_buffer {
 public:
  explicit lzma_input_buffer(std::uint32_t size);
  ~lzma_input_buffer();
  lzma_input_buffer(const lzma_input_buffer&) = delete;
  lzma_input_buffer& operator=(const lzma_input_buffer&) = delete;

  void init(ISequentialInStream& in);
  // One read of up to the buffer size; a stream's failure is thrown.
  bool refill();

  unsigned char* buffer;
  std::uint32_t size;
  const unsigned char* cur;
  const unsigned char* limit;
  ISequentialInStream* stream = nullptr;
  bool exhausted = false;
};

class lzma_decoder {
 public:
  lzma_decoder();
  ~lzma_decoder();
  lzma_decoder(const lzma_decoder&) = delete;
  lzma_decoder& operator=(const lzma_decoder&) = delete;

  // Reads and checks the 5-byte header; none, bad_header for a refused or
  // short one, or stream_failed.
  lzma_error read_properties(ISequentialInStream& in);

  // Decodes until *out_size bytes are produced (in_size is not used). Returns
  // none; bad_value without an output size or an accepted header;
  // short_write when the output took fewer bytes than offered; bad_distance
  // for a distance outside the history; stream_failed; or unexpected.
  lzma_error code(ISequentialInStream& in, ISequentialOutStream& out, const std::uint64_t* in_size,
           const std::uint64_t* out_size);

  // The dictionary size of the last accepted header.
  std::uint32_t dictionary() const { return dictionary_size; }

 private:
  void decode(std::uint64_t out_size);

  NStream::NWindow::COut window;
  lzma_input_buffer input;
  std::uint32_t range = 0;
  std::uint32_t code_value = 0;

  using probability = std::uint32_t;
  probability is_match[lzma_model::states][lzma_model::max_position_states];
  probability is_rep0_long[lzma_model::states][lzma_model::max_position_states];
  probability is_rep[lzma_model::states];
  probability is_rep_g0[lzma_model::states];
  probability is_rep_g1[lzma_model::states];
  probability is_rep_g2[lzma_model::states];
  probability slot_trees[lzma_model::length_classes][1u << lzma_model::slot_bits];
  std::unique_ptr<probability[]> distance_trees[lzma_model::tree_slots];
  probability align_tree[1u << lzma_model::align_bits];

  struct length_decoder {
    probability choice;
    probability choice2;
    probability low[lzma_model::max_position_states][8];
    probability mid[lzma_model::max_position_states][8];
    probability high[256];
  };
  length_decoder match_lengths;
  length_decoder repeat_lengths;
  std::uint32_t position_states = 0;

  std::unique_ptr<probability[]> literals;
  std::uint32_t lc = 0;
  std::uint32_t lp = 0;
  std::uint32_t lp_mask = 0;

  std::uint32_t dictionary_size = 0xFFFFFFFF;
  std::uint32_t pb_mask = 0;
};
