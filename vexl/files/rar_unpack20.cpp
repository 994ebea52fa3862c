// RAR 2.0 decompression: LZ77 with Huffman-coded literals, lengths and
// distances, and the multimedia mode with up to four predicted channels.
// The window and all history survive from member to member, which is how the
// members of a solid archive form one stream.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vexl/digest/byte_order.h"
#include "vexl/files/rar_state.h"

namespace {

// When in_pos passes 8162, fewer than 30 of the 8192 input bytes are left, which is too few for a
// symbol step, so the loop refills first; the table reader refills past 8167 and each code length
// past 8187.
constexpr std::uint32_t refill_before_symbol = 8162;
constexpr std::uint32_t refill_before_tables = 8167;
constexpr std::uint32_t refill_before_length = 8187;
// A refill keeps the last 32 bytes of the buffer and moves them to the front, so bits not yet
// consumed survive. Example: in_pos 8170 becomes 8170 - 8160 = 10.
constexpr std::uint32_t kept_on_refill = 32;
// Most bytes a single step writes is 260; flush while more than that is free.
constexpr std::uint32_t flush_margin = 270;
// 298 literal, 48 distance and 28 repeat-length code lengths are read as one run: 298 + 48 + 28 =
// 374.
constexpr std::uint32_t lz_table_size = 374;
constexpr std::uint32_t literal_count = 298;
constexpr std::uint32_t distance_count = 48;
constexpr std::uint32_t repeat_length_count = 28;
// 256 byte values plus symbol 256, which announces new tables.
constexpr std::uint32_t audio_symbol_count = 257;

// A slot gives a base and a count of extra bits. Example: slot 9 has base 10 and 1 bit, so 10 or
// 11 before the caller adds 2 or 3.
const std::uint8_t length_bits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const std::uint32_t length_bases[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                        24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
// Example: slot 10 has base 32 and 4 bits, so 32..47, and after the caller's +1 a distance of
// 33..48. From slot 32 on, every slot spans 65536.
const std::uint8_t distance_bits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                        7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                        15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const std::uint32_t distance_bases[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
// Serve symbols 261..268. Example: 263 is index 2, so base 8 plus 3 bits plus 1 gives 9..16.
const std::uint8_t short_distance_bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
const std::uint32_t short_distance_bases[8] = {0, 4, 8, 16, 32, 64, 128, 192};

rar20_decoder_state& dec() { return rar_state.decoder; }

// --- bit input ---

std::uint32_t peek16(const rar20_decoder_state& d) {
  const unsigned char* b = d.input_buffer + d.in_pos;
  return (load_be24(b) >> (8 - d.in_bit)) & 0xFFFF;
}

// Example: in_bit 5 and n 6 make 11, so in_pos advances 1 and in_bit becomes 3.
void consume(rar20_decoder_state& d, std::uint32_t n) {
  n += d.in_bit;
  d.in_pos += n >> 3;
  d.in_bit = n & 7;
}

// Takes the top count bits of the peek, so count must be 16 or less.
std::uint32_t get_bits(rar20_decoder_state& d, std::uint32_t count) {
  if (count == 0) return 0;
  std::uint32_t v = peek16(d) >> (16 - count);
  consume(d, count);
  return v;
}

// Reads up to n packed bytes behind `at`; a short read means the member's
// data (or the file) has ended, and the bytes behind are zeroed so that
// decoding past the end sees no stale input.
std::uint32_t read_input(rar20_decoder_state& d, std::uint32_t at, std::uint32_t n) {
  // After one short read, later refills read nothing and leave the zeros in place.
  std::uint32_t got = d.input_ended ? 0 : rar_read_packed(d.input_buffer + at, n);
  if (got < n) {
    d.input_ended = true;
    std::memset(d.input_buffer + at + got, 0, sizeof d.input_buffer - at - got);
  }
  return got;
}

// Each member's packed data starts fresh, so the end flag is cleared. in_bit is left to
// rar20_unpack.
void rar20_fill_input(rar20_decoder_state& d) {
  d.input_ended = false;
  std::uint32_t got = read_input(d, 0, rar_input_size);
  d.in_end = got;
  d.in_valid = got;
  d.in_pos = 0;
}

void rar20_refill_input(rar20_decoder_state& d) {
  const std::uint32_t keep_from = rar_input_size - kept_on_refill;
  std::memmove(d.input_buffer, d.input_buffer + keep_from, kept_on_refill);
  d.in_pos -= keep_from;  // in_pos is above 8162 here, so this is in_pos modulo 32
  // These are the bytes of real data among the 32 kept. If nothing new arrives, in_valid shrinks
  // to them and in_end drops to in_pos, which also makes rar20_read_last_tables skip its trailing
  // symbol.
  std::uint32_t carried = d.in_valid > keep_from ? d.in_valid - keep_from : 0;
  std::uint32_t got = read_input(d, kept_on_refill, keep_from);
  d.in_valid = got > 0 ? kept_on_refill + got : carried;
  d.in_end = got > 0 ? kept_on_refill + got : d.in_pos;
}

// True once every bit of real input has been consumed: damaged data that
// never reaches its unpacked size ends here instead of looping on zeros.
bool input_exhausted(const rar20_decoder_state& d) {
  // Compared in bits. Example: in_valid 100 is exhausted at in_pos 100, in_bit 0.
  return d.input_ended && d.in_pos * 8 + d.in_bit >= d.in_valid * 8;
}

// --- Huffman tables ---

void rar20_build_decode_table(rar20_decode_table& t, const unsigned char* lengths, std::uint32_t n) {
  // Only the low 4 bits of each length count, and length 0 marks an unused symbol. limits[len] is
  // the 16-bit, left-justified bound below which codes of at most len bits fall. starts[len] is
  // where symbols of that length begin in a list sorted by length, then by index. Example: lengths
  // {1,2,2} give limits 0x8000, then 0xFFFF (capped), and symbols {0,1,2}.
  std::uint32_t count[16] = {};
  for (std::uint32_t i = 0; i < n; ++i) ++count[lengths[i] & 15];
  count[0] = 0;
  t.limits[0] = 0;
  t.starts[0] = 0;
  std::uint32_t codes = 0;
  for (std::uint32_t len = 1; len < 16; ++len) {
    codes = 2 * (codes + count[len]);
    t.limits[len] = std::min<std::uint32_t>(codes << (15 - len), 0xFFFF);
    t.starts[len] = t.starts[len - 1] + count[len - 1];
  }
  std::uint32_t next[16];
  std::memcpy(next, t.starts, sizeof next);
  std::memset(t.symbols, 0, sizeof t.symbols);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t len = lengths[i] & 15;
    if (len != 0) t.symbols[next[len]++] = i;
  }
  t.symbol_count = n;
}

std::uint32_t rar20_decode_symbol(rar20_decoder_state& d, const rar20_decode_table& t) {
  // No code is longer than 15 bits, so the 16th bit is dropped.
  const std::uint32_t v = peek16(d) & 0xFFFE;
  const std::uint32_t* lim = t.limits;
  std::uint32_t len;
  // Limits never decrease with the length, so a binary search finds the
  // shortest length whose limit lies above the peeked bits.
  if (v < lim[8]) {
    if (v < lim[4])
      len = v < lim[2] ? (v < lim[1] ? 1 : 2) : (v < lim[3] ? 3 : 4);
    else
      len = v < lim[6] ? (v < lim[5] ? 5 : 6) : (v < lim[7] ? 7 : 8);
  } else {
    if (v < lim[12])
      len = v < lim[10] ? (v < lim[9] ? 9 : 10) : (v < lim[11] ? 11 : 12);
    else
      len = v < lim[14] ? (v < lim[13] ? 13 : 14) : 15;
  }
  consume(d, len);
  // Continuing the {1,2,2} example: v 0xC000 is below lim[2], so len is 2 and i = 1 + ((0xC000 -
  // 0x8000) >> 14) = 2, which gives symbol 2.
  std::uint32_t i = t.starts[len] + ((v - lim[len - 1]) >> (16 - len));
  // Damaged codes that point past the table yield entry 0, never a read outside it.
  if (i >= t.symbol_count) i = 0;
  return t.symbols[i];
}

void rar20_read_tables(rar20_decoder_state& d) {
  if (d.in_pos > refill_before_tables) rar20_refill_input(d);
  // The top bit selects multimedia mode. A clear second bit drops the previous lengths, so the
  // deltas start from 0.
  const std::uint32_t h = peek16(d);
  d.audio_mode = (h & 0x8000) != 0;
  if ((h & 0x4000) == 0) std::memset(d.old_lengths, 0, sizeof d.old_lengths);
  consume(d, 2);
  std::uint32_t n = lz_table_size;
  if (d.audio_mode) {
    d.channel_count = ((h >> 12) & 3) + 1;
    // A smaller channel count must not leave the current channel out of range.
    if (d.current_channel >= d.channel_count) d.current_channel = 0;
    consume(d, 2);
    // At most 257 * 4 = 1028 lengths, the size of old_lengths.
    n = audio_symbol_count * d.channel_count;
  }
  unsigned char bit_lengths[19];
  for (unsigned char& b : bit_lengths) {
    b = static_cast<unsigned char>(peek16(d) >> 12);
    consume(d, 4);
  }
  rar20_build_decode_table(d.bit_length_table, bit_lengths, 19);

  // Positions past this block's size stay 0 in the lengths kept for the next block.
  unsigned char lengths[sizeof d.old_lengths] = {};
  std::uint32_t i = 0;
  while (i < n) {
    if (d.in_pos > refill_before_length) rar20_refill_input(d);
    std::uint32_t s = rar20_decode_symbol(d, d.bit_length_table);
    if (s < 16) {
      // Lengths are sent as deltas modulo 16. Example: old 5 and symbol 13 give (13 + 5) & 15 = 2.
      lengths[i] = static_cast<unsigned char>((s + d.old_lengths[i]) & 15);
      ++i;
    } else if (s == 16) {
      std::uint32_t repeat = 3 + get_bits(d, 2);
      // At position 0 there is nothing to repeat: it repeats length 0.
      unsigned char previous = i > 0 ? lengths[i - 1] : 0;
      // Repeats stop at n, so a run near the end never writes past the block's lengths.
      for (; repeat > 0 && i < n; --repeat) lengths[i++] = previous;
    } else {
      // 17 writes 3..10 zeros and 18 writes 11..138.
      std::uint32_t repeat = s == 17 ? 3 + get_bits(d, 3) : 11 + get_bits(d, 7);
      for (; repeat > 0 && i < n; --repeat) lengths[i++] = 0;
    }
  }
  if (d.audio_mode) {
    for (std::uint32_t c = 0; c < d.channel_count; ++c)
      rar20_build_decode_table(d.audio_tables[c], lengths + audio_symbol_count * c, audio_symbol_count);
  } else {
    rar20_build_decode_table(d.literal_table, lengths, literal_count);
    rar20_build_decode_table(d.distance_table, lengths + literal_count, distance_count);
    rar20_build_decode_table(d.repeat_length_table, lengths + literal_count + distance_count,
                             repeat_length_count);
  }
  // A later block with the keep bit set decodes its deltas against these.
  std::memcpy(d.old_lengths, lengths, sizeof d.old_lengths);
}

// --- output ---

void rar20_flush(rar20_decoder_state& d, const unsigned char* window) {
  // Members ahead of the wanted one in a solid archive are still decoded, since the window feeds
  // later matches, but their bytes are only marked done.
  if (!rar_state.is_wanted) {
    d.flushed_pos = d.unpack_pos;
    return;
  }
  // The distance is taken modulo the window. Example: flushed 0xFFF00 and unpack 0x100 give n
  // 0x200, copied as a 0x100-byte tail and then 0x100 bytes from 0.
  const std::uint32_t n = (d.unpack_pos - d.flushed_pos) & rar_window_mask;
  if (n != 0) {
    const std::uint32_t have = *rar_state.out_size;
    if (static_cast<std::uint64_t>(have) + n > rar_state.file_header.unp_size) {
      // A negative count ends the main loop, so output that would pass the unpacked size, or that
      // cannot get memory, stops decoding.
      rar_state.unpacked_left = -1;
    } else if (!rar_reserve_output(have + n)) {
      rar_state.unpacked_left = -1;
    } else {
      unsigned char* out = rar_state.out_buffer + have;
      if (d.unpack_pos < d.flushed_pos) {
        const std::uint32_t tail = rar_window_size - d.flushed_pos;
        std::memcpy(out, window + d.flushed_pos, tail);
        std::memcpy(out + tail, window, d.unpack_pos);
      } else {
        std::memcpy(out, window + d.flushed_pos, n);
      }
      *rar_state.out_size = have + n;
    }
  }
  d.flushed_pos = d.unpack_pos;
}

void note_written(rar20_decoder_state& d, std::uint32_t n) {
  // Capped at the window size, so a reset clears at most the whole window.
  d.window_used = std::min(rar_window_size, d.window_used + n);
}

void copy_match(rar20_decoder_state& d, unsigned char* window, std::uint32_t length, std::uint32_t distance) {
  note_written(d, length);
  std::uint32_t dest = d.unpack_pos;
  // The fast path needs the source to start at 0 or later, the destination not to wrap, and no
  // overlap.
  if (distance >= length && distance <= dest && dest + length <= rar_window_size) {
    // Neither end wraps and the two ranges do not overlap.
    std::memcpy(window + dest, window + dest - distance, length);
    d.unpack_pos = (dest + length) & rar_window_mask;
    return;
  }
  // Byte by byte, so that a distance below the length repeats the last bytes.
  for (std::uint32_t i = 0; i < length; ++i) {
    window[dest] = window[(dest - distance) & rar_window_mask];
    dest = (dest + 1) & rar_window_mask;
  }
  d.unpack_pos = dest;
}

// --- multimedia mode ---

int signed_byte(std::uint32_t v) { return static_cast<int>(static_cast<std::int8_t>(static_cast<std::uint8_t>(v))); }

// A per-channel predictor is at work. It takes eight times the last byte plus weighted past deltas
// and shifts the sum right by 3, then subtracts the coded value. Example: prediction 0x80 and code
// 0 give byte 0x80.
unsigned rar20_decode_audio(rar20_decoder_state& d, std::uint32_t coded) {
  rar20_audio_channel& a = d.channels[d.current_channel];
  ++a.byte_count;
  a.d4 = a.d3;
  a.d3 = a.d2;
  a.d2 = a.last_delta - a.d1;
  a.d1 = a.last_delta;
  const int weighted = 8 * static_cast<int>(a.last_byte) + a.k1 * a.d1 + a.k2 * a.d2 + a.k3 * a.d3 + a.k4 * a.d4 +
                       a.k5 * d.channel_delta;
  const unsigned predicted = static_cast<unsigned>(weighted >> 3) & 0xFF;
  const unsigned byte = (predicted - coded) & 0xFF;

  // Each error sum measures how well one weight, moved down (odd slot, i - delta) or up (even
  // slot, i + delta), would have predicted.
  const int i = signed_byte(coded) * 8;
  const int deltas[5] = {a.d1, a.d2, a.d3, a.d4, d.channel_delta};
  a.error_sums[0] += static_cast<std::uint32_t>(std::abs(i));
  for (int k = 0; k < 5; ++k) {
    a.error_sums[1 + 2 * k] += static_cast<std::uint32_t>(std::abs(i - deltas[k]));
    a.error_sums[2 + 2 * k] += static_cast<std::uint32_t>(std::abs(i + deltas[k]));
  }
  // channel_delta is shared, so it feeds k5 of the channel decoded next.
  a.last_delta = d.channel_delta = signed_byte(byte - a.last_byte);
  a.last_byte = byte;

  // Every 32 bytes the smallest sum picks one weight to step. Slot 0 changes nothing, and weights
  // stay within -17..16.
  if ((a.byte_count & 0x1F) == 0) {
    int smallest = 0;
    for (int k = 1; k < 11; ++k)
      if (a.error_sums[k] < a.error_sums[smallest]) smallest = k;
    std::memset(a.error_sums, 0, sizeof a.error_sums);
    int* weights[5] = {&a.k1, &a.k2, &a.k3, &a.k4, &a.k5};
    if (smallest > 0) {
      int& w = *weights[(smallest - 1) / 2];
      if (smallest % 2 == 1) {
        if (w >= -16) --w;
      } else {
        if (w < 16) ++w;
      }
    }
  }
  return byte;
}

void rar20_read_last_tables(rar20_decoder_state& d) {
  // Needs at least 5 bytes before in_end. A table change at the end of a member sets the tables
  // that a continuing member inherits.
  if (d.in_pos + 5 > d.in_end) return;
  if (d.audio_mode) {
    if (rar20_decode_symbol(d, d.audio_tables[d.current_channel]) == 256) rar20_read_tables(d);
  } else {
    if (rar20_decode_symbol(d, d.literal_table) == 269) rar20_read_tables(d);
  }
}

}  // namespace

void rar20_reset_state(unsigned char* window) {
  rar20_decoder_state& d = dec();
  d.current_channel = 0;
  d.channel_delta = 0;
  std::memset(d.channels, 0, sizeof d.channels);
  d.last_distance = 0;
  std::memset(d.recent_distances, 0, sizeof d.recent_distances);
  d.recent_index = 0;
  d.last_length = 0;
  // Only the bytes written since the last clear are zeroed.
  std::memset(window, 0, d.window_used);
  d.window_used = 0;
  std::memset(d.old_lengths, 0, sizeof d.old_lengths);
  d.flushed_pos = 0;
  d.unpack_pos = 0;
}

void rar20_unpack(unsigned char* window) {
  rar20_decoder_state& d = dec();
  // Packed data is per member, so bit reading restarts even inside a solid stream.
  d.in_pos = 0;
  d.in_bit = 0;
  const bool continues = (rar_state.file_header.flags & rar_flag_solid_continue) != 0;
  // The window is cleared before the input fill. A continuing member skips both the clear and
  // reading tables, so it keeps the window, history and tables.
  if (!continues) rar20_reset_state(window);
  rar20_fill_input(d);
  if (!continues) rar20_read_tables(d);
  std::int64_t& left = rar_state.unpacked_left;
  // After this decrement, unpacked_left at N lets N literals take it from N-1 to -1, which ends
  // the loop.
  --left;
  while (left >= 0) {
    if (d.in_pos > refill_before_symbol) rar20_refill_input(d);
    if (input_exhausted(d)) break;
    // Flush while fewer than 270 bytes lie free ahead of unpack_pos. Example: unpack 0xFFF80 and
    // flushed 0 leave 128 free. Equal positions mean nothing is pending.
    if (((d.flushed_pos - d.unpack_pos) & rar_window_mask) < flush_margin && d.flushed_pos != d.unpack_pos)
      rar20_flush(d, window);

    if (d.audio_mode) {
      std::uint32_t s = rar20_decode_symbol(d, d.audio_tables[d.current_channel]);
      if (s == 256) {
        rar20_read_tables(d);
        continue;
      }
      window[d.unpack_pos] = static_cast<unsigned char>(rar20_decode_audio(d, s));
      note_written(d, 1);
      d.unpack_pos = (d.unpack_pos + 1) & rar_window_mask;
      if (++d.current_channel == d.channel_count) d.current_channel = 0;
      --left;
      continue;
    }

    std::uint32_t s = rar20_decode_symbol(d, d.literal_table);
    if (s < 256) {
      window[d.unpack_pos] = static_cast<unsigned char>(s);
      note_written(d, 1);
      d.unpack_pos = (d.unpack_pos + 1) & rar_window_mask;
      --left;
      continue;
    }
    if (s == 269) {
      rar20_read_tables(d);
      continue;
    }
    std::uint32_t length;
    std::uint32_t distance;
    if (s == 256) {
      length = d.last_length;
      distance = d.last_distance;
    } else if (s < 261) {
      // Symbols 257..260 reuse the 1st..4th most recent distance from the ring of four.
      distance = d.recent_distances[(d.recent_index - (s - 256)) & 3];
      std::uint32_t r = rar20_decode_symbol(d, d.repeat_length_table);
      length = length_bases[r] + 2 + get_bits(d, length_bits[r]);
      // Far distances lengthen the match. Example: 0x2000 adds 2, since it passes both 0x101 and
      // 0x2000.
      if (distance >= 0x101) ++length;
      if (distance >= 0x2000) ++length;
      if (distance >= 0x40000) ++length;
    } else if (s < 269) {
      distance = short_distance_bases[s - 261] + 1 + get_bits(d, short_distance_bits[s - 261]);
      length = 2;
    } else {
      // Example: s 279 is slot 9, so base 10 plus 1 bit plus 3 gives 13..14.
      length = length_bases[s - 270] + 3 + get_bits(d, length_bits[s - 270]);
      std::uint32_t slot = rar20_decode_symbol(d, d.distance_table);
      distance = distance_bases[slot] + 1 + get_bits(d, distance_bits[slot]);
      if (distance >= 0x2000) ++length;
      if (distance >= 0x40000) ++length;
    }
    d.recent_distances[d.recent_index & 3] = distance;
    ++d.recent_index;
    d.last_distance = distance;
    d.last_length = length;
    // A match may take the count below -1, which also ends the loop.
    left -= length;
    copy_match(d, window, length, distance);
  }
  rar20_read_last_tables(d);
  // Delivers whatever the loop left unflushed.
  rar20_flush(d, window);
}
