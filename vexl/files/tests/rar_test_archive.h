// Test helpers that build RAR archives byte by byte: block layout, and a
// small RAR 2.0 bit-stream writer that emits chosen table blocks and symbols
// while keeping the bytes they stand for, as the oracle for the decoder.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vexl/files/rar_reader.h"

// The enumerator's name, for failed comparisons.
std::ostream& operator<<(std::ostream& out, rar_result result);

namespace rar_test {

using bytes = std::vector<unsigned char>;

// One block after the main header. For file blocks (type 0x74) the fixed
// header fields, the name and the data are laid out as a RAR 2.x archiver does.
struct block {
  std::uint8_t type = 0x74;
  std::uint16_t flags = 0x8000;
  std::string name;
  bytes data;                  // packed data (follows the header when flags has 0x8000)
  std::uint32_t unp_size = 0;  // file blocks: unpacked size
  std::uint32_t pack_size_override = UINT32_MAX;  // declared packed size when not the data's size
  std::uint8_t host_os = 3;
  std::uint32_t file_crc = 0;
  std::uint32_t file_time = 0x5A8E3C21;
  std::uint8_t unp_ver = 20;
  std::uint8_t method = 0x30;
  std::uint32_t attributes = 0x81A4;
  std::uint16_t extra_header = 0;  // bytes of padding inside the header after the name
};

// A stored member with the CRC of its data.
block stored(const std::string& name, const bytes& data);

// A compressed member whose packed stream and unpacked size are given.
block packed(const std::string& name, const bytes& stream, std::uint32_t unp_size, std::uint16_t flags = 0x8000);

struct archive_options {
  bool plaxor = false;
  std::uint16_t main_flags = 0;
  std::uint16_t main_header_size = 13;
};

bytes build(const std::vector<block>& blocks, const archive_options& options = {});

// --- RAR 2.0 stream writer ---

class stream_writer {
 public:
  // LZ table block: literal, distance and repeat-length code lengths
  // (298 + 48 + 28 values). With keep_old the lengths are sent as
  // differences to the previous block's.
  void lz_tables(const std::vector<std::uint8_t>& lengths, bool keep_old = false);
  // An LZ table block whose codes cover every symbol.
  void default_lz_tables(bool keep_old = false);
  // Audio table block: every channel's 257 symbols get 9-bit codes.
  void audio_tables(unsigned channels);

  void literal(std::uint8_t byte);
  // A match coded with a length slot and a distance slot (symbols 270..297).
  void match(std::uint32_t length, std::uint32_t distance);
  // A short match (symbols 261..268): length 2, distance 1..256.
  void short_match(std::uint32_t distance);
  // A repeat of the k-th most recent distance (k 1..4, symbols 257..260).
  void repeat_distance(unsigned k, std::uint32_t length);
  // Symbol 256: the last match again.
  void repeat_last();
  // Symbol 269 in LZ mode, 256 in audio mode; a table block must follow.
  void table_change();
  // Audio mode: the next byte of the current channel.
  void audio_byte(std::uint8_t byte);

  // The packed bytes, padded to a whole byte.
  bytes finish() const;
  // The packed bytes so far, after which the next member's stream starts on
  // a fresh byte with the tables and history kept.
  bytes next_member();
  // What the symbols so far decode to (starting from an empty window).
  const bytes& expected() const { return out_; }
  // Starts the expected output afresh (a new member of a solid stream
  // keeps the history for matches but its own output).
  void start_member() { member_start_ = out_.size(); }
  bytes member_expected() const { return bytes(out_.begin() + member_start_, out_.end()); }

 private:
  void put(std::uint32_t value, unsigned count);
  void write_lengths(const std::vector<std::uint8_t>& lengths);
  void put_symbol(const std::vector<std::uint32_t>& codes, const std::vector<std::uint8_t>& lengths, unsigned s);
  void copy(std::uint32_t length, std::uint32_t distance);
  void note_distance(std::uint32_t length, std::uint32_t distance);
  std::uint8_t history(std::uint32_t distance) const;

  bytes packed_;
  unsigned bits_ = 0;
  bytes out_;
  std::size_t member_start_ = 0;
  std::vector<std::uint8_t> old_lengths_ = std::vector<std::uint8_t>(1028, 0);
  std::vector<std::uint8_t> lengths_;  // current LZ lengths (374)
  std::vector<std::uint32_t> codes_;
  std::vector<std::uint8_t> audio_lengths_;
  std::vector<std::uint32_t> audio_codes_;
  bool audio_ = false;
  unsigned channels_ = 1;
  unsigned channel_ = 0;
  std::vector<std::uint8_t> last_byte_ = std::vector<std::uint8_t>(4, 0);
  std::vector<unsigned> channel_count_ = std::vector<unsigned>(4, 0);
  std::uint32_t recent_[4] = {};
  unsigned recent_index_ = 0;
  std::uint32_t last_length_ = 0;
  std::uint32_t last_distance_ = 0;
};

// Canonical code values for the given lengths, in the order the decoder
// assigns them (by length, then by symbol).
std::vector<std::uint32_t> canonical_codes(const std::vector<std::uint8_t>& lengths);

}  // namespace rar_test

namespace rar_test {

// rar_list and rar_extract_to_memory wrapped for tests.
struct listed_member {
  std::string name;
  std::uint16_t name_size;
  std::uint32_t pack_size;
  std::uint32_t unp_size;
  std::uint8_t unp_ver;
  std::uint8_t method;
  std::uint32_t file_crc;
  std::uint16_t flags;
};

struct listing {
  std::int32_t count;
  std::vector<listed_member> members;
};

listing list_archive(const std::string& path);

struct extraction {
  rar_result result;
  bool data_none;
  std::uint32_t size;
  bytes data;
};

extraction extract_member(const std::string& path, const std::string& name);
// By the member's place in the listing.
extraction extract_member_at(const std::string& path, std::uint32_t index);

}  // namespace rar_test
