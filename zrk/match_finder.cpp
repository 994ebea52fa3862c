/*
 * Implements the encoder's sliding input window and a binary-tree match finder over it. CIn fills
 * one block from the stream, and advance calls move_window once position passes position_limit;
 * move_window slides the kept bytes to the front and refills. CInTree files each position under
 * its next two bytes in heads, then rebuilds a binary tree at every searched position, keeping two
 * links per position in links. after_slide moves those links along with the bytes, and rebase
 * lowers every stored position once position reaches position_ceiling. create must size
 * everything, and init must run, before any search.
 */
#include "zrk/match_finder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "zrk/large_buffer.h"
#include "zrk/match_length.h"

namespace NStream {
namespace NWindow {

CIn::~CIn() { release_window(); }

void CIn::release_window() {
  release_large(buffer_base);
  buffer_base = nullptr;
}

// block_size is the plain sum of the three parts. Any earlier window is released before the new
// one is allocated, so its bytes are gone.
void CIn::create(std::uint32_t before, std::uint32_t after, std::uint32_t reserve_size) {
  keep_before = before;
  keep_after = after;
  reserve = reserve_size;
  block_size = before + after + reserve_size;
  release_window();
  buffer_base = static_cast<unsigned char*>(allocate_large(block_size));
}

lzma_error CIn::init(ISequentialInStream& in) {
  stream = &in;
  position = 0;
  stream_position = 0;
  position_limit = 0;
  ended = false;
  base_position = 0;
  return refill();
}

// Free space is whatever the block holds beyond the bytes from base_position to stream_position.
// The loop stops when the block is full, the input ends, or keep_after bytes lie beyond position.
// For example, with position 10 and keep_after 20, a read that brings stream_position to 35 sets
// position_limit to 15.
lzma_error CIn::refill() {
  // After the end of input is seen, no further read is tried.
  if (ended) return lzma_error::none;
  for (;;) {
    std::uint32_t free_space = block_size - (stream_position - base_position);
    if (free_space == 0) return lzma_error::none;
    std::uint32_t got = 0;
    if (stream->read(buffer_base + (stream_position - base_position), free_space, got) != 0)
      return lzma_error::stream_failed;
    if (got == 0) {
      ended = true;
      position_limit = stream_position;
      // If the data runs past the safe bound, the limit is capped so that advancing beyond it
      // still goes through move_window, whose slide test uses the same bound.
      if (stream_position - base_position > block_size - keep_after)
        position_limit = last_safe_position();
      return lzma_error::none;
    }
    stream_position += got;
    if (stream_position - position >= keep_after) {
      position_limit = stream_position - keep_after;
      return lzma_error::none;
    }
  }
}

// The bytes from keep_before behind position up to stream_position move to the front, and
// base_position rises by the same offset, so positions keep their values. For example, base 0,
// position 900, keep_before 256 and stream_position 1000 give offset 644, 356 bytes kept and a new
// base of 644.
void CIn::slide() {
  before_slide();
  std::uint32_t offset = (position - keep_before) - base_position;
  std::uint32_t kept = stream_position - (position - keep_before);
  std::memmove(buffer_base, buffer_base + offset, kept);
  base_position += offset;
  after_slide();
}

// advance returns nothing, so a failed refill is thrown instead.
void CIn::move_window() {
  if (position - base_position > block_size - keep_after) slide();
  lzma_error result = refill();
  if (result != lzma_error::none) throw result;
}

}  // namespace NWindow
}  // namespace NStream

namespace NBT2 {

namespace {
// One head per two-byte key; the key cur[0] ^ cur[1] << 8 maps each byte pair to its own value in
// 0..0xFFFF.
constexpr std::uint32_t head_count = 0x10000;
}

CInTree::~CInTree() { release_tree(); }

void CInTree::release_tree() {
  release_large(links);
  links = nullptr;
  delete[] heads;
  heads = nullptr;
}

// The reserve is half the history, rounded up to a multiple of 0x10000, at least 0x80000, plus
// 256. For example, a 0x100000 history gives 0x80100. The total is summed in 64 bits and checked
// before anything is allocated, so 32-bit positions cannot overflow. On bad_alloc, both the tree
// and the window are released.
lzma_error CInTree::create(std::uint32_t history, std::uint32_t extra_history,
                    std::uint32_t limit, std::uint32_t extra_lookahead) {
  release_tree();
  release_window();
  std::uint32_t half = ((history / 2) + 0xFFFF) & ~std::uint32_t(0xFFFF);
  std::uint32_t reserve_size = std::max<std::uint32_t>(half, 0x80000) + 256;
  std::uint64_t block = std::uint64_t(history) + extra_history + limit + extra_lookahead +
                        reserve_size;
  if (block + 256 > 0x7FFFFFFF) return lzma_error::block_too_large;
  try {
    NStream::NWindow::CIn::create(history + extra_history, limit + extra_lookahead,
                                  reserve_size);
    history_size = history;
    match_limit = limit;
    links = static_cast<std::uint32_t*>(
        allocate_large((std::size_t(block_size) + 1) * 2 * sizeof(std::uint32_t)));
    heads = new std::uint32_t[head_count];
  } catch (const std::bad_alloc&) {
    release_tree();
    release_window();
    return lzma_error::no_memory;
  }
  return lzma_error::none;
}

lzma_error CInTree::init(ISequentialInStream& in) {
  lzma_error result = NStream::NWindow::CIn::init(in);
  if (result != lzma_error::none) return result;
  // All heads are set to 0, meaning "none", because real positions start at 1.
  std::fill_n(heads, head_count, 0u);
  // Real data starts at position 1 so that 0 can mean "none".
  base_position += 1;
  position += 1;
  stream_position += 1;
  position_limit += 1;
  // links[0..1] belong to position 1, the first byte in the buffer.
  link_base_position = 1;
  last_first_length = 0;
  return lzma_error::none;
}

// History_size pairs are copied, ending with position minus one. The pairs for position and later
// are written by search before any search reads them.
void CInTree::after_slide() {
  // Only the last history-size positions can still be reached by a search.
  std::uint32_t first = position - history_size;
  std::memmove(links, links + std::size_t(first - link_base_position) * 2,
               std::size_t(history_size) * 2 * sizeof(std::uint32_t));
  link_base_position = first;
}

// Each stored value v becomes v - s, or 0 when v <= s; 0 lies below every search's lowest bound
// anyway. For example, with ceiling 0x7FFFFFFF and history 0x100000, s is 0x7FEFFFFE and
// 0x7FF00000 becomes 2. The shortcut's saved positions are not lowered, so the shortcut is turned
// off instead.
void CInTree::rebase() {
  std::uint32_t s = position_ceiling - history_size - 1;
  auto lower = [s](std::uint32_t v) { return v > s ? v - s : 0u; };
  std::uint32_t* pair = links + std::size_t(position - history_size - link_base_position) * 2;
  for (std::uint32_t i = 0; i < history_size * 2; ++i) pair[i] = lower(pair[i]);
  for (std::uint32_t i = 0; i < head_count; ++i) heads[i] = lower(heads[i]);
  last_first_length = 0;
  link_base_position -= s;
  base_position -= s;
  position -= s;
  position_limit -= s;
  stream_position -= s;
}

template <bool report>
std::uint32_t CInTree::search(std::uint32_t* distances) {
  std::uint32_t limit = match_limit;
  // The limit is clamped to the bytes read so far. With fewer than two, p is not even filed under
  // its key.
  std::uint32_t left = stream_position - position;
  if (left < limit) {
    limit = left;
    if (limit < 2) return 0;
  }
  const std::uint32_t p = position;
  assert(limit <= match_limit && p - link_base_position <= block_size);
  // Candidates older than history_size are out of reach; lowest is never below 1, so 0 ("none")
  // always ends a walk.
  const std::uint32_t lowest = p > history_size ? p - history_size : 1;
  const unsigned char* cur = at(p);
  std::uint32_t key = cur[0] ^ (std::uint32_t(cur[1]) << 8);
  std::uint32_t c = heads[key];
  heads[key] = p;
  std::uint32_t* smaller = links + std::size_t(p - link_base_position) * 2;
  std::uint32_t* greater = smaller + 1;
  if (c < lowest) {
    *smaller = *greater = 0;
    last_first_length = 0;
    return 0;
  }
  std::uint32_t longest = 2;
  // Every node under this key shares the two key bytes, so the head alone is already a length-2
  // match.
  if (report) distances[2] = p - c - 1;
  // Left links (pair[0]) lead to smaller strings and right links (pair[1]) to greater ones. The
  // lesser of the lengths matched on the two sides is a prefix shared by every node still to be
  // visited.
  std::uint32_t smaller_len = 2, greater_len = 2, common = 2;
  // If the search at p - 1 first met the same distance with L > 3 agreeing bytes, the first L - 1
  // bytes agree here. For example, L = 10 gives common = 9.
  if (last_first_length > 3 && last_search_position == p - 1 && last_first_distance == p - c)
    common = std::min(last_first_length - 1, limit);
  last_search_position = p;
  last_first_distance = p - c;
  // Only a limit not cut short by the end of input allows c to be replaced.
  const bool full_limit = limit == match_limit;
  // Kept in locals: the link writes below could otherwise alias them.
  const std::uint32_t base = base_position, link_base = link_base_position;
  for (std::uint32_t visits = cut_value;;) {
    // The tree holds only earlier positions, and the slide kept their links.
    assert(c < p && c - link_base <= block_size);
    const unsigned char* candidate = buffer_base + (c - base);
    std::uint32_t* pair = links + std::size_t(c - link_base) * 2;
    // Both links are read before the bytes are compared, so that the two
    // cache misses of a visit overlap (no write below touches c's pair).
    const std::uint32_t left = pair[0], right = pair[1];
    std::uint32_t len = match_length(cur, candidate, common, limit);
    assert(common <= len && len <= limit);
    if (visits == cut_value) last_first_length = len;
    // Each length above the previous best is given this candidate's distance. For example, a best
    // of 2, len 5 and distance 40 set distances[3..5] to 40; shorter lengths keep the candidate
    // first found for them.
    if (report && len > longest) {
      std::uint32_t distance = p - c - 1;
      while (longest < len) distances[++longest] = distance;
    } else if (len > longest) {
      longest = len;
    }
    if (len == limit && full_limit) {
      // c has nothing this position lacks: p takes its place in the tree.
      *smaller = left;
      *greater = right;
      return longest;
    }
    // A match cut short at the clamped limit goes down the greater side.
    if (len == limit || candidate[len] > cur[len]) {
      *greater = c;
      greater = &pair[0];
      c = left;
      if (len > greater_len) greater_len = len;
    } else {
      *smaller = c;
      smaller = &pair[1];
      c = right;
      if (len > smaller_len) smaller_len = len;
    }
    common = std::min(smaller_len, greater_len);
    if (c < lowest || --visits == 0) break;
  }
  *smaller = *greater = 0;
  return longest;
}

std::uint32_t CInTree::find_matches(std::uint32_t* distances) { return search<true>(distances); }

// The position is still inserted into the tree, so later searches can find it.
void CInTree::skip_position() { search<false>(nullptr); }

}  // namespace NBT2
