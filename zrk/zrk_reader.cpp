#include "zrk/zrk_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "vexl/digest/crc32.h"
#include "zrk/lzma_calls.h"
#include "zrk/lzma_decoder.h"
#include "zrk/zrk_file_table.h"
#include "zrk/zrk_refusal.h"

namespace ZRK {

namespace {

// Keeps the decoded bytes [skip, skip + keep) at `out` and lets the rest
// pass, so that one member comes out of a block without a buffer for the
// whole block.
class member_window : public ISequentialOutStream {
 public:
  member_window(unsigned char* out, std::uint32_t skip, std::uint32_t keep)
      : out(out), skip(skip), keep(keep) {}
  bool overflow() override { return false; }
  std::uint32_t size() override { return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFFFFFFu)); }
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override {
    const unsigned char* from = static_cast<const unsigned char*>(buffer);
    std::uint64_t start = count, end = count + size;
    std::uint64_t lo = std::max<std::uint64_t>(start, skip);
    std::uint64_t hi = std::min<std::uint64_t>(end, std::uint64_t(skip) + keep);
    if (lo < hi) std::memcpy(out + (lo - skip), from + (lo - start), static_cast<std::size_t>(hi - lo));
    count = end;
    processed = size;
    return 0;
  }
  std::uint64_t decoded() const { return count; }

 private:
  unsigned char* out;
  std::uint32_t skip, keep;
  std::uint64_t count = 0;
};

// A block's stored bytes read straight from the archive as the decoder asks
// for them, so that no block is ever held whole, with the CRC-32 of what
// passed. The properties come first, from a copy the reader may adjust;
// the CRC-32 is of the bytes as stored. A well-formed stream never needs a
// byte past its end: asking for one is a failure, not zero bytes, so a
// damaged block cannot run the decoder on for gigabytes of nothing.
class stored_block : public ISequentialInStream {
 public:
  stored_block(const input_file& file, std::uint64_t at, std::uint32_t length) : file(file), at(at), left(length) {
    if (length < lzma_model::properties_size || !file.read_at(at, properties, sizeof properties))
      ZRK_REFUSE("block too short for its properties, or cannot be read");
    crc = crc32_of(properties, sizeof properties);
    this->at += sizeof properties;
    left -= sizeof properties;
  }
  unsigned char properties[lzma_model::properties_size];

  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override {
    processed = 0;
    unsigned char* to = static_cast<unsigned char*>(buffer);
    if (properties_given < sizeof properties) {
      const std::uint32_t n = std::min<std::uint32_t>(size, sizeof properties - properties_given);
      std::memcpy(to, properties + properties_given, n);
      properties_given += n;
      processed = n;
      return 0;
    }
    if (left == 0) return 1;
    const std::uint32_t n = std::min(size, left);
    if (!file.read_at(at, to, n)) return 1;
    crc = crc32_of(to, n, crc);
    at += n;
    left -= n;
    processed = n;
    return 0;
  }

  // Reads what the decoder did not need and compares the CRC-32 of the
  // whole stored block with the one stored after it.
  bool crc_matches() {
    unsigned char piece[64 * 1024];
    while (left > 0) {
      const std::uint32_t n = std::min<std::uint32_t>(left, sizeof piece);
      if (!file.read_at(at, piece, n)) return false;
      crc = crc32_of(piece, n, crc);
      at += n;
      left -= n;
    }
    unsigned char field[4];
    return file.read_at(at, field, 4) && load_be32(field) == crc;
  }

 private:
  const input_file& file;
  std::uint64_t at;
  std::uint32_t left;
  std::uint32_t properties_given = 0;
  std::uint32_t crc = 0;
};

// Checks an LZMA stream's properties before the decoder sees them: the one
// properties byte the format uses, a dictionary no level declares more
// than; and as no distance reaches back further than the bytes produced,
// the decoder's window is kept to the output's size.
void check_properties(unsigned char* properties, std::uint32_t out_size) {
  if (properties[0] != lzma_model::default_properties_byte) ZRK_REFUSE("properties not lc 3, lp 0, pb 2");
  std::uint32_t dictionary = load_be32(properties + 1);
  if (dictionary > max_archive_dictionary) ZRK_REFUSE("dictionary above the largest level's");
  std::uint32_t window = std::max<std::uint32_t>(out_size, 4096);
  if (dictionary > window) store_be32(properties + 1, window);
}

}  // namespace

zrk_reader::zrk_reader(const char* path) {
  stream.reset(new input_file(path));
  const std::uint64_t file_size = stream->size();
  if (file_size < header_size + trailer_size) ZRK_REFUSE("file too short for header and trailer");
  unsigned char header[header_size];
  if (!stream->read_at(0, header, sizeof header)) ZRK_REFUSE("header cannot be read");
  if (std::memcmp(header, zrk_magic, sizeof zrk_magic) != 0) ZRK_REFUSE("no ZRK signature");
  if (header[version_offset] > zrk_version) throw zrk_errors::bad_version;
  chunk_size = load_be32(header + chunk_size_offset);
  if (chunk_size > max_chunk_size) ZRK_REFUSE("chunk size above the largest image");

  read_file_table(file_size);
  for (const zrk_file_entry& e : files) {
    member_at.push_back(total_size);
    total_size += e.size;  // bounded by the table parser
  }
  check_blocks();
}

zrk_reader::~zrk_reader() = default;

void zrk_reader::read_file_table(std::uint64_t file_size) {
  unsigned char field[4];
  if (!stream->read_at(file_size - trailer_size, field, 4)) ZRK_REFUSE("trailer cannot be read");
  const std::uint32_t length = load_be32(field);
  // The table lies between the header and the trailer.
  if (length > file_size - header_size - trailer_size || length > max_table_size)
    ZRK_REFUSE("table length past the header or above 1 MiB");
  table_start = file_size - trailer_size - length;
  if (length == 0) return;  // an archive without members

  std::vector<unsigned char> stored(length);
  if (!stream->read_at(table_start, stored.data(), length)) ZRK_REFUSE("table cannot be read");
  if (stored[0] != 0x00) {
    files = parse_file_table(stored.data(), length);
    return;
  }
  // Compressed: marker, raw length, LZMA stream. It is stored only when
  // smaller than the raw table, and has no CRC-32 of its own: the parse
  // of what it decodes to is its check.
  if (length < compressed_table_head + lzma_model::properties_size)
    ZRK_REFUSE("compressed table too short for its head");
  const std::uint32_t raw_length = load_be32(stored.data() + 1);
  if (raw_length > max_table_size) ZRK_REFUSE("compressed table's raw length above 1 MiB");
  unsigned char* lzma = stored.data() + compressed_table_head;
  const std::uint32_t lzma_length = length - compressed_table_head;
  if (lzma_length < lzma_model::properties_size) ZRK_REFUSE("compressed table too short for its properties");
  check_properties(lzma, raw_length);
  std::vector<unsigned char> raw(raw_length);
  if (!lzma_decode_buffer(lzma, lzma_length, raw.data(), raw_length)) throw zrk_errors::decode_failed;
  files = parse_file_table(raw.data(), raw_length);
}

// The blocks must fill the space between the header and the table exactly:
// one for a solid archive, one per chunk of the members' bytes otherwise.
void zrk_reader::check_blocks() {
  const std::uint64_t smallest = block_overhead + lzma_model::properties_size;
  std::uint64_t count = chunk_size == 0 ? 1 : (total_size + chunk_size - 1) / chunk_size;
  std::uint64_t at = header_size;
  if (count > (table_start - at) / smallest) ZRK_REFUSE("more blocks than fit before the table");
  // A chunk is stored in no more than its own size; a solid block is
  // bounded by the file alone, as it is never held whole.
  const std::uint32_t largest = chunk_size == 0 ? 0xFFFFFFFFu : chunk_size;
  block_at.reserve(static_cast<std::size_t>(count));
  block_stored.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t k = 0; k < count; ++k) {
    unsigned char field[4];
    if (table_start - at < smallest || !stream->read_at(at, field, 4))
      ZRK_REFUSE("block length runs into the table or cannot be read");
    const std::uint32_t n = load_be32(field);
    if (n < lzma_model::properties_size || n > largest || n > table_start - at - block_overhead)
      ZRK_REFUSE("block length too small, above its ceiling, or past the table");
    block_at.push_back(at + 4);
    block_stored.push_back(n);
    at += block_overhead + n;
  }
  if (at != table_start) ZRK_REFUSE("blocks do not end where the table starts");
}

std::uint32_t zrk_reader::block_length(std::size_t k) const {
  if (chunk_size == 0) return static_cast<std::uint32_t>(total_size);
  std::uint64_t start = std::uint64_t(k) * chunk_size;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk_size, total_size - start));
}

void zrk_reader::decode_block(std::size_t k, std::uint32_t skip, std::uint32_t keep, unsigned char* out) {
  const std::uint32_t length = block_length(k);
  assert(k < block_at.size() && std::uint64_t(skip) + keep <= length);
  // Decoding stops once the kept bytes are out: what follows them in the
  // block is never decoded, what precedes them is decoded and let pass.
  const std::uint32_t stop = skip + keep;
  stored_block input(*stream, block_at[k], block_stored[k]);
  check_properties(input.properties, stop);
  member_window output(out, skip, keep);
  bool decoded = false;
  try {
    lzma_decoder decoder;
    std::uint64_t wanted = stop;
    decoded = decoder.read_properties(input) == lzma_error::none &&
              decoder.code(input, output, nullptr, &wanted) == lzma_error::none;
  } catch (const std::bad_alloc&) {
    throw zrk_errors::no_memory;
  }
  // The last match may run on past the stop, but never past the block.
  decoded = decoded && output.decoded() >= stop && (stop < length || output.decoded() == length);
  // A damaged block is named as such, whatever the decoder made of it.
  if (!input.crc_matches()) ZRK_REFUSE("block CRC-32 differs, or the block can no longer be read");
  if (!decoded) throw zrk_errors::decode_failed;
}

void zrk_reader::check_member(std::size_t index, const unsigned char* data) const {
  // An empty member has the CRC-32 0: a size damaged to 0 shows here too.
  const zrk_file_entry& e = files[index];
  std::uint32_t crc = e.size == 0 ? 0 : crc32_of(data, e.size);
  if (crc != e.crc32) ZRK_REFUSE("member CRC-32 differs");
}

std::vector<zrk_file_info> zrk_reader::get_files() const {
  std::vector<zrk_file_info> list;
  list.reserve(files.size());
  for (const zrk_file_entry& e : files) {
    zrk_file_info info;
    info.name = e.name;
    info.comment = e.comment;
    info.size = e.size;
    info.crc32 = e.crc32;
    info.time = from_dos_time(e.dos_date, e.dos_time);
    info.dos_date = e.dos_date;
    info.dos_time = e.dos_time;
    list.push_back(std::move(info));
  }
  return list;
}

void zrk_reader::extract_file(std::size_t index, unsigned char* dest) {
  if (index >= files.size() || files[index].size == 0) throw zrk_errors::no_member;
  const std::uint32_t offset = static_cast<std::uint32_t>(member_at[index]);
  const std::uint32_t size = files[index].size;
  if (chunk_size == 0) {
    decode_block(0, offset, size, dest);
  } else {
    // Only the blocks that hold the member are read.
    std::size_t k = offset / chunk_size;
    std::uint32_t inner = offset % chunk_size;
    for (std::uint32_t copied = 0; copied < size; ++k, inner = 0) {
      std::uint32_t m = std::min(size - copied, block_length(k) - inner);
      decode_block(k, inner, m, dest + copied);
      copied += m;
    }
  }
  check_member(index, dest);
}

void zrk_reader::extract_file(const std::string& name, unsigned char* dest) {
  for (std::size_t i = 0; i < files.size(); ++i)
    if (files[i].name == name) return extract_file(i, dest);
  throw zrk_errors::no_member;
}

std::vector<unsigned char*> zrk_reader::extract_all(unsigned char* dest) {
  for (std::size_t k = 0; k < block_at.size(); ++k)
    decode_block(k, 0, block_length(k), dest + std::uint64_t(k) * chunk_size);
  std::vector<unsigned char*> members;
  members.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    check_member(i, dest + member_at[i]);
    members.push_back(dest + member_at[i]);
  }
  return members;
}

}  // namespace ZRK
