/*
 * Produces the byte sets the LZMA tests and benchmarks run on, each fixed by a seed or by a
 * folder's contents, and links the project's stream to liblzma. The project's stream has a
 * five-byte header holding the properties byte and a big-endian dictionary. to_alone_format and
 * from_alone_format convert it to and from the 13-byte .lzma header, which has a little-endian
 * dictionary and a 64-bit size. liblzma_decode and liblzma_encode use these conversions to run
 * liblzma's alone decoder and encoder, and encode runs the project's one-call encoder into a
 * string.
 */
#include "zrk/tests/lzma_test_data.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "zrk/lzma_calls.h"

namespace lzma_test {

const level_settings levels[4] = {
    {1, 0x100000, 64}, {2, 0x400000, 128}, {2, 0x2000000, 255}, {2, 0x4000000, 261}};

// Each byte is the low eight bits of one mt19937 draw, so a seed always gives the same bytes.
bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  bytes out(n);
  for (auto& b : out) b = static_cast<unsigned char>(rng());
  return out;
}

namespace {

const char* const words[] = {
    "the",   "hero",   "castle", "sword",  "of",    "and",    "to",     "a",     "dark",
    "light", "world",  "save",   "king",   "magic", "power",  "you",    "must",  "find",
    "seven", "crystals", "before", "night", "falls", "village", "dragon", "gold", "key",
    "door",  "opens",  "ancient", "forest", "beyond", "mountain", "river", "is", "in"};

// Appends random words until out holds n bytes in total, cutting the last word if needed. After
// more than 6 + rng() % 8 words, redrawn for each word, a period goes in, followed by a newline
// one time in three and a space otherwise.
void append_text(bytes& out, std::size_t n, std::mt19937& rng) {
  std::size_t since_stop = 0;
  while (out.size() < n) {
    const char* w = words[rng() % (sizeof(words) / sizeof(words[0]))];
    for (const char* c = w; *c != 0 && out.size() < n; ++c) out.push_back(*c);
    if (out.size() >= n) break;
    if (++since_stop > 6 + rng() % 8) {
      out.push_back('.');
      since_stop = 0;
      if (out.size() < n) out.push_back(rng() % 3 == 0 ? '\n' : ' ');
    } else {
      out.push_back(' ');
    }
  }
  out.resize(n);
}

}  // namespace

bytes text_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  bytes out;
  out.reserve(n);
  append_text(out, n, rng);
  return out;
}

// Four random blocks of 1000 to 3999 bytes are appended in random order. Before each use, one byte
// of the chosen block is overwritten and the change is kept, so the blocks drift over the data.
bytes repetitive_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  bytes blocks[4];
  for (auto& b : blocks) b = random_bytes(1000 + rng() % 3000, rng());
  bytes out;
  out.reserve(n);
  while (out.size() < n) {
    bytes& b = blocks[rng() % 4];
    b[rng() % b.size()] = static_cast<unsigned char>(rng());
    out.insert(out.end(), b.begin(), b.end());
  }
  out.resize(n);
  return out;
}

bytes rom_like_image(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  bytes out;
  out.reserve(n);
  const std::size_t bank = 0x8000;
  // Shared material that recurs across banks, as in real cartridges.
  bytes routines[24];
  static const unsigned char opcodes[] = {0xA9, 0x8D, 0xAD, 0x20, 0x60, 0xE2, 0xC2, 0x4C,
                                          0xD0, 0xF0, 0x85, 0xA5, 0xBD, 0x9D, 0xC9, 0x18,
                                          0x69, 0x38, 0xE9, 0xAA, 0xA8, 0xE8, 0xC8, 0x80};
  // Each routine is 16 to 215 opcodes; an opcode is followed by a low operand byte two times in
  // three, and by a byte from 0x7E to 0x80 half the time.
  for (auto& r : routines) {
    std::size_t len = 16 + rng() % 200;
    for (std::size_t i = 0; i < len; ++i) {
      r.push_back(opcodes[rng() % sizeof(opcodes)]);
      if (rng() % 3 != 0) r.push_back(static_cast<unsigned char>(rng() % 64));
      if (rng() % 2 == 0) r.push_back(static_cast<unsigned char>(0x7E + rng() % 3));
    }
  }
  // Tiles draw only from rows 0 to 51, and about one row in five is zero.
  unsigned char rows[64];
  for (auto& r : rows) r = static_cast<unsigned char>(rng() % 5 == 0 ? 0 : rng());

  // Every other case fills its bank exactly to end, so padding starts only at the first bank
  // boundary at or past this point and may cover less than the last eighth. Each padding chunk
  // takes a single fill value, chosen by whether its start is even.
  const std::size_t padding_from = n - n / 8;  // the end of many images is fill
  while (out.size() < n) {
    std::size_t end = std::min(n, out.size() + bank);
    if (out.size() >= padding_from) {
      out.resize(end, out.size() % 2 == 0 ? 0xFF : 0x00);
      continue;
    }
    switch (rng() % 6) {
      case 0:
      case 1:  // code
        while (out.size() < end) {
          // Copies whole routines, with about one byte in sixteen replaced, until the bank is
          // full.
          const bytes& r = routines[rng() % 24];
          for (unsigned char b : r) {
            if (out.size() >= end) break;
            out.push_back(rng() % 16 == 0 ? static_cast<unsigned char>(rng()) : b);
          }
        }
        break;
      case 2:  // 4bpp tiles built from recurring rows
        while (out.size() < end) {
          if (rng() % 8 == 0) {
            for (int i = 0; i < 32 && out.size() < end; ++i) out.push_back(0);
            continue;
          }
          // Each row of a 32-byte tile comes from rows (i % 4) * 12 plus 0 to 15, so rows recur
          // across tiles; one tile in eight is all zeros.
          for (int i = 0; i < 32 && out.size() < end; ++i) out.push_back(rows[rng() % 16 + (i % 4) * 12]);
        }
        break;
      case 3: {  // text
        bytes t;
        append_text(t, end - out.size(), rng);
        // Spaces become 0x00 and other characters drop by 0x40, wrapping as unsigned char.
        for (unsigned char c : t) out.push_back(static_cast<unsigned char>(c == ' ' ? 0x00 : c - 0x40));
        break;
      }
      case 4:  // sample blocks: a header byte and noisy nibbles
        while (out.size() < end) {
          out.push_back(static_cast<unsigned char>(0xB0 + rng() % 4));
          for (int i = 0; i < 8 && out.size() < end; ++i)
            out.push_back(static_cast<unsigned char>((rng() % 7) << 4 | (rng() % 7)));
        }
        break;
      default: {  // pointer tables
        // Pointers rise by 2 to 25 and are stored low byte first; a bank can end between a
        // pointer's two bytes.
        std::uint32_t p = 0x8000 + rng() % 0x4000;
        while (out.size() < end) {
          p += 2 + rng() % 24;
          out.push_back(static_cast<unsigned char>(p));
          if (out.size() < end) out.push_back(static_cast<unsigned char>(p >> 8));
        }
      }
    }
  }
  out.resize(n);
  return out;
}

// An unreadable folder sets ec and yields no entries, which gives the empty result. Names are
// sorted so the images are joined in the same order on every run.
bytes rom_fixture_set(const std::string& folder, std::size_t n, bool repeat) {
  std::vector<std::filesystem::path> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".sfc") names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  bytes all;
  for (const auto& name : names) {
    std::ifstream f(name, std::ios::binary);
    all.insert(all.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (all.empty()) return {};
  bytes out;
  out.reserve(n);
  if (repeat) {
    // Whole copies of the images, with a partial copy at the end so the result is exactly n bytes.
    while (out.size() < n)
      out.insert(out.end(), all.begin(), all.begin() + std::min(all.size(), n - out.size()));
  } else {
    // Keeps the first n bytes, or pads with 0xFF when the images are shorter.
    out.assign(all.begin(), all.begin() + std::min(all.size(), n));
    out.resize(n, 0xFF);
  }
  return out;
}

// Expects at least the five-byte header. The dictionary is rewritten little-endian, so 0x00100000
// becomes 00 00 10 00, followed by the size as eight little-endian bytes and then the unchanged
// range-coder payload.
bytes to_alone_format(const bytes& ours, std::uint64_t size) {
  bytes alone(13 + ours.size() - 5);
  alone[0] = ours[0];
  std::uint32_t dictionary = std::uint32_t(ours[1]) << 24 | std::uint32_t(ours[2]) << 16 |
                             std::uint32_t(ours[3]) << 8 | ours[4];
  for (int i = 0; i < 4; ++i) alone[1 + i] = static_cast<unsigned char>(dictionary >> (8 * i));
  for (int i = 0; i < 8; ++i) alone[5 + i] = static_cast<unsigned char>(size >> (8 * i));
  std::memcpy(alone.data() + 13, ours.data() + 5, ours.size() - 5);
  return alone;
}

// Drops the eight size bytes and turns the dictionary back to big-endian.
bytes from_alone_format(const bytes& alone) {
  bytes ours(5 + alone.size() - 13);
  ours[0] = alone[0];
  for (int i = 0; i < 4; ++i) ours[1 + i] = alone[4 - i];
  std::memcpy(ours.data() + 5, alone.data() + 13, alone.size() - 13);
  return ours;
}

bool liblzma_decode(const bytes& ours, std::size_t size, bytes& out) {
  bytes alone = to_alone_format(ours, size);
  lzma_stream s = LZMA_STREAM_INIT;
  // A memory limit of UINT64_MAX means liblzma applies no limit.
  if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) return false;
  out.assign(size + 64, 0);
  s.next_in = alone.data();
  s.avail_in = alone.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret r = lzma_code(&s, LZMA_FINISH);
  // produced is read from avail_out before lzma_end; success needs both LZMA_STREAM_END and
  // exactly size bytes.
  std::size_t produced = out.size() - s.avail_out;
  lzma_end(&s);
  out.resize(produced);
  return r == LZMA_STREAM_END && produced == size;
}

// Starts from preset 6 and then overrides the dictionary, literal and position bits, mode, match
// finder, nice length and depth.
bytes liblzma_encode(const bytes& data, std::uint32_t dictionary, std::uint32_t nice_len,
                     std::uint32_t lc, std::uint32_t lp, std::uint32_t pb) {
  lzma_options_lzma o;
  lzma_lzma_preset(&o, 6);
  o.dict_size = dictionary;
  o.lc = lc;
  o.lp = lp;
  o.pb = pb;
  o.mode = LZMA_MODE_NORMAL;
  o.mf = LZMA_MF_BT2;
  o.nice_len = nice_len;
  o.depth = 255;
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&s, &o) != LZMA_OK) return {};
  // The output room is the input size plus an eighth plus 4096 bytes; if liblzma can't finish
  // within it, the result is empty.
  bytes out(data.size() + data.size() / 8 + 4096);
  s.next_in = data.data();
  s.avail_in = data.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret r = lzma_code(&s, LZMA_FINISH);
  std::size_t produced = out.size() - s.avail_out;
  lzma_end(&s);
  if (r != LZMA_STREAM_END) return {};
  out.resize(produced);
  // Our header stores the dictionary the stream was made for.
  bytes ours = from_alone_format(out);
  ours[1] = static_cast<unsigned char>(dictionary >> 24);
  ours[2] = static_cast<unsigned char>(dictionary >> 16);
  ours[3] = static_cast<unsigned char>(dictionary >> 8);
  ours[4] = static_cast<unsigned char>(dictionary);
  return ours;
}

// capacity goes in as the allowed output size, and success needs the encoder's reported size to
// equal the bytes in the string; sizes are passed as 32 bits.
bool encode(const bytes& data, const level_settings& level, bytes& out, std::uint32_t capacity) {
  std::string sink;
  ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(data.size()));
  ISequentialOutStream_String sink_stream(sink);
  std::uint32_t out_size = capacity;
  bool ok = lzma_encode_stream(in, static_cast<std::uint32_t>(data.size()), sink_stream, out_size,
                               level.algorithm, level.dictionary, level.fast_bytes);
  out.assign(sink.begin(), sink.end());
  return ok && out_size == out.size();
}

}  // namespace lzma_test
