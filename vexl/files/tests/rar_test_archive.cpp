/*
 * Builds archive images byte by byte, and the compressed streams they carry, for tests of the
 * rar_* reader functions. stored and packed fill in a block, and build writes a marker, a main
 * header, then each block's header followed by its data. stream_writer writes symbols most
 * significant bit first into packed_. It keeps the previous table lengths in old_lengths_ so a new
 * table can be sent as deltas, and it mirrors the decoded output in out_ so matches have history
 * to copy from. A table call must come before any symbol that uses its codes. The last part wraps
 * rar_list and the two extract calls, copying their results into listing and extraction values.
 */
#include "vexl/files/tests/rar_test_archive.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace rar_test {

namespace {

// Little-endian, low byte first, keeping only the low 16 bits: 0x90CF is written as CF 90.
void put16(bytes& b, std::uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

// Low half then high half, so the four bytes come out little-endian.
void put32(bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// Extra bits per length slot; length_base sums 2^bits over the earlier slots, so length_base(9) =
// 8*1 + 2 = 10.
const std::uint8_t length_bits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Extra bits per short-match slot: short_base(2) = 4 + 4 = 8.
const std::uint8_t short_bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

std::uint32_t length_base(unsigned slot) {
  std::uint32_t base = 0;
  for (unsigned i = 0; i < slot; ++i) base += 1u << length_bits[i];
  return base;
}

// Slots 0..3 carry no extra bits, then each pair of slots adds one bit, so slot 13 carries
// (13-2)/2 = 5; slot 34 and above carry 16.
unsigned distance_bits(unsigned slot) {
  if (slot < 4) return 0;
  if (slot < 34) return (slot - 2) / 2;
  return 16;
}

// distance_base(13) = 96 and distance_base(14) = 128, so distance codes 96..127 fall in slot 13.
std::uint32_t distance_base(unsigned slot) {
  std::uint32_t base = 0;
  for (unsigned i = 0; i < slot; ++i) base += 1u << distance_bits(i);
  return base;
}

std::uint32_t short_base(unsigned slot) {
  std::uint32_t base = 0;
  for (unsigned i = 0; i < slot; ++i) base += 1u << short_bits[i];
  return base;
}

}  // namespace

// The CRC is zlib's crc32 over the raw data, seeded with 0, and the packed size later comes from
// data.size().
block stored(const std::string& name, const bytes& data) {
  block b;
  b.name = name;
  b.data = data;
  b.unp_size = static_cast<std::uint32_t>(data.size());
  b.file_crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  return b;
}

// unp_size is given by the caller because it cannot be read back from an encoded stream; the CRC
// field stays at the block's default.
block packed(const std::string& name, const bytes& stream, std::uint32_t unp_size, std::uint16_t flags) {
  block b;
  b.name = name;
  b.data = stream;
  b.unp_size = unp_size;
  b.method = 0x33;
  b.flags = flags;
  return b;
}

bytes build(const std::vector<block>& blocks, const archive_options& options) {
  bytes out;
  if (options.plaxor) {
    for (char c : std::string("Plaxor!")) out.push_back(static_cast<unsigned char>(c));
  } else {
    out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
  }
  // Main header: a fixed CRC field, type 0x73, flags, the declared size, then six zero bytes, 13
  // bytes in all; larger declared sizes are padded with 0xEE.
  put16(out, 0x90CF);
  out.push_back(0x73);
  put16(out, options.main_flags);
  put16(out, options.main_header_size);
  put16(out, 0);
  put32(out, 0);
  for (unsigned i = 13; i < options.main_header_size; ++i) out.push_back(0xEE);

  for (const block& b : blocks) {
    bytes h;
    // A fixed value in the CRC field, not computed from the header bytes.
    put16(h, 0x1234);
    h.push_back(b.type);
    put16(h, b.flags);
    // UINT32_MAX means no override; otherwise the declared packed size can differ from the bytes
    // appended.
    const std::uint32_t pack = b.pack_size_override != UINT32_MAX ? b.pack_size_override
                                                                    : static_cast<std::uint32_t>(b.data.size());
    if (b.type == 0x74) {
      // 32 covers the fixed fields written below, so the name "a.txt" with no extra header gives
      // 37.
      const std::uint32_t size = 32 + static_cast<std::uint32_t>(b.name.size()) + b.extra_header;
      put16(h, size);
      put32(h, pack);
      put32(h, b.unp_size);
      h.push_back(b.host_os);
      put32(h, b.file_crc);
      put32(h, b.file_time);
      h.push_back(b.unp_ver);
      h.push_back(b.method);
      put16(h, static_cast<std::uint32_t>(b.name.size()));
      put32(h, b.attributes);
      for (char c : b.name) h.push_back(static_cast<unsigned char>(c));
      for (unsigned i = 0; i < b.extra_header; ++i) h.push_back(0xAB);
    } else {
      // Any other block: the common part, the data size when data follows,
      // and the name bytes as filler.
      const std::uint32_t size =
          7 + ((b.flags & 0x8000) ? 4 : 0) + static_cast<std::uint32_t>(b.name.size()) + b.extra_header;
      // The size counts the four-byte data size only when flag 0x8000 is set.
      put16(h, size);
      if (b.flags & 0x8000) put32(h, pack);
      for (char c : b.name) h.push_back(static_cast<unsigned char>(c));
      for (unsigned i = 0; i < b.extra_header; ++i) h.push_back(0xAB);
    }
    out.insert(out.end(), h.begin(), h.end());
    // Data follows a header only when flag 0x8000 is set, for any block type.
    if (b.flags & 0x8000) out.insert(out.end(), b.data.begin(), b.data.end());
  }
  return out;
}

// Canonical codes: shorter lengths take smaller codes, and within one length symbols are numbered
// in order. Lengths {2,1,3,3} give codes 2, 0, 6, 7; length 0 gets no code.
std::vector<std::uint32_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
  unsigned count[16] = {};
  for (auto l : lengths) ++count[l & 15];
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    next[len] = code;
    code = (code + count[len]) << 1;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] & 15) codes[s] = next[lengths[s] & 15]++;
  return codes;
}

// Writes the low count bits of value, high bit first, starting a new zero byte at each byte
// boundary; put(5, 4) writes 0101.
void stream_writer::put(std::uint32_t value, unsigned count) {
  for (unsigned i = count; i > 0; --i) {
    if (bits_ % 8 == 0) packed_.push_back(0);
    if ((value >> (i - 1)) & 1) packed_.back() |= static_cast<unsigned char>(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

void stream_writer::put_symbol(const std::vector<std::uint32_t>& codes, const std::vector<std::uint8_t>& lengths,
                               unsigned s) {
  if (s >= lengths.size() || lengths[s] == 0) throw std::logic_error("symbol has no code");
  put(codes[s], lengths[s]);
}

// Zero runs of 11..138 use symbol 18 with 7 bits, and zero runs of 3..10 use 17 with 3 bits.
// Repeats of the previous length for 3..6 entries use 16 with 2 bits. Anything else is a delta
// against old_lengths_. Longer runs are split: 150 zeros become 18/127 then 18/1.
void stream_writer::write_lengths(const std::vector<std::uint8_t>& lengths) {
  // Every code-length symbol 0..18 gets a 5-bit code: code = symbol.
  for (unsigned i = 0; i < 19; ++i) put(5, 4);
  const std::size_t n = lengths.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && lengths[i + run] == lengths[i]) ++run;
    if (lengths[i] == 0 && run >= 11) {
      std::size_t r = std::min<std::size_t>(run, 138);
      put(18, 5);
      put(static_cast<std::uint32_t>(r - 11), 7);
      i += r;
    } else if (lengths[i] == 0 && run >= 3) {
      std::size_t r = std::min<std::size_t>(run, 10);
      put(17, 5);
      put(static_cast<std::uint32_t>(r - 3), 3);
      i += r;
    } else if (i > 0 && lengths[i] == lengths[i - 1] && run >= 3) {
      std::size_t r = std::min<std::size_t>(run, 6);
      put(16, 5);
      put(static_cast<std::uint32_t>(r - 3), 2);
      i += r;
    } else {
      // The delta is taken mod 16, so an unchanged length writes 0, and old 9 to new 6 writes 13.
      put((lengths[i] - old_lengths_[i]) & 15, 5);
      ++i;
    }
  }
  // old_lengths_ must hold at least lengths.size() entries; entries past them are left at zero.
  std::fill(old_lengths_.begin(), old_lengths_.end(), 0);
  std::copy(lengths.begin(), lengths.end(), old_lengths_.begin());
}

// The 374 lengths split into 298 main symbols, 48 distance slots and 28 repeat-length slots. Each
// part gets its own canonical codes, and codes_ concatenates them so its indices match lengths_.
// Without keep_old, deltas are taken against zeros.
void stream_writer::lz_tables(const std::vector<std::uint8_t>& lengths, bool keep_old) {
  if (lengths.size() != 374) throw std::logic_error("an LZ table block has 374 lengths");
  put(0, 1);
  put(keep_old ? 1 : 0, 1);
  if (!keep_old) std::fill(old_lengths_.begin(), old_lengths_.end(), 0);
  write_lengths(lengths);
  lengths_ = lengths;
  codes_ = canonical_codes(std::vector<std::uint8_t>(lengths.begin(), lengths.begin() + 298));
  std::vector<std::uint8_t> dist(lengths.begin() + 298, lengths.begin() + 346);
  std::vector<std::uint8_t> rep(lengths.begin() + 346, lengths.end());
  auto dc = canonical_codes(dist);
  auto rc = canonical_codes(rep);
  codes_.insert(codes_.end(), dc.begin(), dc.end());
  codes_.insert(codes_.end(), rc.begin(), rc.end());
  audio_ = false;
}

// 298 codes of 9 bits, 48 of 6 and 28 of 5 each fit their length, so every symbol gets a code.
void stream_writer::default_lz_tables(bool keep_old) {
  std::vector<std::uint8_t> lengths(374, 0);
  std::fill(lengths.begin(), lengths.begin() + 298, 9);
  std::fill(lengths.begin() + 298, lengths.begin() + 346, 6);
  std::fill(lengths.begin() + 346, lengths.end(), 5);
  lz_tables(lengths, keep_old);
}

// channels is sent in 2 bits as channels - 1, so 1..4 fit. Every channel's 257 lengths are 9, so
// one shared 257-entry code set serves them all.
void stream_writer::audio_tables(unsigned channels) {
  put(1, 1);
  put(0, 1);
  put(channels - 1, 2);
  std::fill(old_lengths_.begin(), old_lengths_.end(), 0);
  std::vector<std::uint8_t> lengths(257 * channels, 9);
  write_lengths(lengths);
  audio_lengths_.assign(257, 9);
  audio_codes_ = canonical_codes(audio_lengths_);
  audio_ = true;
  channels_ = channels;
  // A lower channel count can leave channel_ out of range, so it restarts at channel 0.
  if (channel_ >= channels_) channel_ = 0;
}

// Slices of the code table: literals 0..297, distances, repeat lengths.
namespace {
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t to) {
  return std::vector<std::uint8_t>(v.begin() + from, v.begin() + to);
}
std::vector<std::uint32_t> slice(const std::vector<std::uint32_t>& v, std::size_t from, std::size_t to) {
  return std::vector<std::uint32_t>(v.begin() + from, v.begin() + to);
}
}  // namespace

// The main-table symbol equals the byte value.
void stream_writer::literal(std::uint8_t byte) {
  put_symbol(codes_, lengths_, byte);
  out_.push_back(byte);
}

// A distance reaching past the written output reads as 0.
std::uint8_t stream_writer::history(std::uint32_t distance) const {
  return distance <= out_.size() ? out_[out_.size() - distance] : 0;
}

// Bytes are appended one at a time, so an overlapping copy such as length 4 at distance 1 repeats
// the last byte four times.
void stream_writer::copy(std::uint32_t length, std::uint32_t distance) {
  for (std::uint32_t i = 0; i < length; ++i) out_.push_back(distance == 0 ? history(0x100000) : history(distance));
}

// recent_ is a four-entry ring indexed by recent_index_ & 3; the last length and distance are also
// kept for repeat_last.
void stream_writer::note_distance(std::uint32_t length, std::uint32_t distance) {
  recent_[recent_index_ & 3] = distance;
  ++recent_index_;
  last_distance_ = distance;
  last_length_ = length;
  copy(length, distance);
}

// Length 12 at distance 100 gives adjusted 9, so slot 8 (symbol 278) with extra bit 1. Distance
// code 99 falls in slot 13 with 3 in 5 extra bits. Lengths too short for the distance wrap
// adjusted and end in the range error.
void stream_writer::match(std::uint32_t length, std::uint32_t distance) {
  std::uint32_t adjusted = length - 3 - (distance >= 0x2000) - (distance >= 0x40000);
  unsigned slot = 0;
  while (slot + 1 < 28 && length_base(slot + 1) <= adjusted) ++slot;
  if (adjusted - length_base(slot) >= (1u << length_bits[slot])) throw std::logic_error("length out of range");
  put_symbol(codes_, lengths_, 270 + slot);
  put(adjusted - length_base(slot), length_bits[slot]);
  unsigned dslot = 0;
  while (dslot + 1 < 48 && distance_base(dslot + 1) <= distance - 1) ++dslot;
  auto dl = slice(lengths_, 298, 346);
  auto dc = slice(codes_, 298, 346);
  put_symbol(dc, dl, dslot);
  put(distance - 1 - distance_base(dslot), distance_bits(dslot));
  note_distance(length, distance);
}

// Length is always 2. Distance 10 codes as 9, so slot 2 (symbol 263) with 1 in 3 extra bits.
void stream_writer::short_match(std::uint32_t distance) {
  unsigned slot = 0;
  while (slot + 1 < 8 && short_base(slot + 1) <= distance - 1) ++slot;
  put_symbol(codes_, lengths_, 261 + slot);
  put(distance - 1 - short_base(slot), short_bits[slot]);
  note_distance(2, distance);
}

// k counts back from the newest ring entry, k = 1 being the last noted distance. The length is
// adjusted by 2 plus one for each threshold passed and is coded in the repeat-length table.
void stream_writer::repeat_distance(unsigned k, std::uint32_t length) {
  std::uint32_t distance = recent_[(recent_index_ - k) & 3];
  std::uint32_t adjusted = length - 2 - (distance >= 0x101) - (distance >= 0x2000) - (distance >= 0x40000);
  unsigned slot = 0;
  while (slot + 1 < 28 && length_base(slot + 1) <= adjusted) ++slot;
  put_symbol(codes_, lengths_, 256 + k);
  auto rl = slice(lengths_, 346, 374);
  auto rc = slice(codes_, 346, 374);
  put_symbol(rc, rl, slot);
  put(adjusted - length_base(slot), length_bits[slot]);
  note_distance(length, distance);
}

// Symbol 256 carries no extra bits and reuses the last length and distance.
void stream_writer::repeat_last() {
  put_symbol(codes_, lengths_, 256);
  note_distance(last_length_, last_distance_);
}

// Symbol 256 in the audio table, 269 in the LZ table.
void stream_writer::table_change() {
  if (audio_)
    put_symbol(audio_codes_, audio_lengths_, 256);
  else
    put_symbol(codes_, lengths_, 269);
}

// The symbol is the previous byte minus the new one, mod 256: previous 10 and byte 7 give 3.
// Channels take bytes in turn.
void stream_writer::audio_byte(std::uint8_t byte) {
  // Within a channel's first 32 bytes every predictor weight is still 0,
  // so the prediction is the channel's last byte.
  if (++channel_count_[channel_] > 32) throw std::logic_error("the simple audio model covers 32 bytes a channel");
  put_symbol(audio_codes_, audio_lengths_, static_cast<std::uint8_t>(last_byte_[channel_] - byte));
  last_byte_[channel_] = byte;
  out_.push_back(byte);
  if (++channel_ == channels_) channel_ = 0;
}

// Returns the bits so far; unused bits of the last byte are zero.
bytes stream_writer::finish() const { return packed_; }

// Only the bit buffer restarts; tables, history, recent distances and audio state carry into the
// next member.
bytes stream_writer::next_member() {
  bytes done = packed_;
  packed_.clear();
  bits_ = 0;
  return done;
}

}  // namespace rar_test

#include <cstdlib>

#include "vexl/files/rar_reader.h"

// Values outside the three enumerators still print something.
std::ostream& operator<<(std::ostream& out, rar_result result) {
  switch (result) {
    case rar_result::extracted:
      return out << "rar_result::extracted";
    case rar_result::failed:
      return out << "rar_result::failed";
    case rar_result::unsupported_version:
      return out << "rar_result::unsupported_version";
  }
  return out << "rar_result::(none of its values)";
}

namespace rar_test {

// The count comes from rar_list's return value; each entry is copied before the list is freed.
listing list_archive(const std::string& path) {
  listing l;
  rar_list_entry* head = nullptr;
  l.count = rar_list(path.c_str(), &head);
  for (rar_list_entry* e = head; e != nullptr; e = e->next)
    l.members.push_back({e->name, e->name_size, e->pack_size, e->unp_size, e->unp_ver, e->method, e->file_crc, e->flags});
  rar_free_list(head);
  return l;
}

namespace {

// data and size are preset to non-null and nonzero values so the caller can see whether the
// extract call set them. A returned buffer is copied and released with std::free.
template <typename Extract>
extraction extract_with(const Extract& extract) {
  extraction x;
  unsigned char* data = reinterpret_cast<unsigned char*>(1);
  std::uint32_t size = 12345;
  x.result = extract(&data, &size);
  x.data_none = data == nullptr;
  x.size = size;
  if (data != nullptr) {
    x.data.assign(data, data + size);
    std::free(data);
  }
  return x;
}

}  // namespace

extraction extract_member(const std::string& path, const std::string& name) {
  return extract_with([&](unsigned char** data, std::uint32_t* size) {
    return rar_extract_to_memory(data, size, name.c_str(), path.c_str());
  });
}

// Selects the member by its index rather than its name.
extraction extract_member_at(const std::string& path, std::uint32_t index) {
  return extract_with([&](unsigned char** data, std::uint32_t* size) {
    return rar_extract_member_to_memory(data, size, index, path.c_str());
  });
}

}  // namespace rar_test
