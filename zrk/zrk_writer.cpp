/*
 * Writes a ZRK archive: a header, then either one solid LZMA block streamed from the callers'
 * buffers or fixed-size chunks compressed as they fill, then the file table and its length.
 * members_input feeds the solid coder by walking the recorded entries in order, and archive_sink
 * writes the coder's output while counting bytes and chaining a CRC-32. Failure paths go through
 * abort(), which drops the buffers and discards the unfinished file. After that, add_file,
 * add_member and finish throw cannot_open through check_open.
 */
#include "zrk/zrk_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vexl/digest/crc32.h"
#include "zrk/lzma_calls.h"
#include "zrk/zrk_file_table.h"

namespace ZRK {

namespace {

// The members' bytes one after another, straight from the callers' buffers.
class members_input : public ISequentialInStream {
 public:
  explicit members_input(const std::vector<zrk_file_entry>& files) : files(files) {}
  int read(void* buffer, std::uint32_t size, std::uint32_t& processed) override {
    unsigned char* to = static_cast<unsigned char*>(buffer);
    processed = 0;
    // Runs until the request is met or every member is used up; a short count with a zero result
    // marks the end of input.
    while (size > 0 && index < files.size()) {
      const zrk_file_entry& e = files[index];
      // A zero-size member gives n = 0, and the check below steps past it at once.
      std::uint32_t n = std::min(size, e.size - offset);
      if (n > 0) std::memcpy(to, e.data + offset, n);
      to += n;
      size -= n;
      processed += n;
      offset += n;
      if (offset == e.size) {
        ++index;
        offset = 0;
      }
    }
    return 0;
  }

 private:
  const std::vector<zrk_file_entry>& files;
  std::size_t index = 0;
  std::uint32_t offset = 0;
};

// Coder output straight into the archive, with its count and CRC-32. A
// failed write stops the coder through a non-zero result.
class archive_sink : public ISequentialOutStream {
 public:
  explicit archive_sink(output_file& file) : file(file) {}
  bool overflow() override { return false; }
  std::uint32_t size() override { return count; }
  int write(const void* buffer, std::uint32_t size, std::uint32_t& processed) override {
    processed = 0;
    // Tested as a subtraction so count + size cannot wrap; e.g. count 0xFFFFFF00 with size 0x200
    // is refused.
    if (size > 0xFFFFFFFFu - count) {  // the block's length field is 32 bits
      too_large = true;
      return 1;
    }
    try {
      file.write(buffer, size);
    } catch (zrk_errors) {
      failed = true;
      return 1;
    }
    // The CRC chains across calls from 0, so it ends as the CRC of the whole coded stream.
    crc = crc32_of(static_cast<const unsigned char*>(buffer), size, crc);
    count += size;
    processed = size;
    return 0;
  }

  bool failed = false;
  bool too_large = false;
  std::uint32_t crc = 0;

 private:
  output_file& file;
  std::uint32_t count = 0;
};

}  // namespace

zrk_writer::zrk_writer(const char* path, int level, std::uint32_t chunk_size, const std::string& stands_for)
    : chunk_size(chunk_size) {
  // The level is checked before it indexes compression_levels.
  if (level < 0 || level > 3) throw zrk_errors::encode_failed;
  if (chunk_size > max_chunk_size) throw zrk_errors::corrupt;
  algorithm = compression_levels[level].algorithm;
  dictionary = compression_levels[level].dictionary;
  fast_bytes = compression_levels[level].fast_bytes;
  stream.reset(new output_file(path, stands_for));
  // The header is written before the buffers are allocated, so an allocation failure must abort()
  // to discard the new file.
  write_header();
  if (chunk_size != 0) {
    chunk_buffer.reset(new (std::nothrow) unsigned char[chunk_size]);
    // compressed_buffer is also chunk_size bytes, so each chunk must code to no more than its raw
    // size.
    if (chunk_buffer) compressed_buffer.reset(new (std::nothrow) unsigned char[chunk_size]);
    if (!compressed_buffer) {
      abort();
      throw zrk_errors::no_memory;
    }
  }
}

zrk_writer::~zrk_writer() { abort(); }

void zrk_writer::write_header() {
  unsigned char header[header_size];
  std::memcpy(header, zrk_magic, sizeof zrk_magic);
  header[version_offset] = zrk_version;
  store_be32(header + chunk_size_offset, chunk_size);
  stream->write(header, sizeof header);
}

void zrk_writer::check_open() const {
  if (!stream) throw zrk_errors::cannot_open;
}

void zrk_writer::add_file(const char* name, const unsigned char* data, std::uint32_t size,
                          std::time_t time, const char* comment) {
  check_member(name, data, size);  // before a byte of data is read
  // An empty member's CRC is taken as 0 without touching its data pointer, which may be null.
  std::uint32_t crc = size == 0 ? 0 : crc32_of(data, size);
  add_file_with_crc(name, data, size, time, comment, crc);
}

// total_size is 64-bit, so adding a large size cannot wrap past max_total_size.
void zrk_writer::check_member(const char* name, const unsigned char* data, std::uint32_t size) {
  check_open();
  // A nameless entry would read as the compressed-table marker.
  bool fits = name != nullptr && *name != 0 && (size == 0 || data != nullptr) &&
              total_size + size <= max_total_size;
  if (!fits) {
    abort();
    throw zrk_errors::corrupt;
  }
}

void zrk_writer::add_file_with_crc(const char* name, const unsigned char* data, std::uint32_t size,
                                   std::time_t time, const char* comment, std::uint32_t crc32) {
  check_member(name, data, size);
  zrk_file_entry e;
  e.name = name;
  e.comment = comment == nullptr ? "" : comment;
  e.size = size;
  e.crc32 = crc32;
  to_dos_time(time, e.dos_date, e.dos_time);
  e.data = data;
  add_member(e);
}

void zrk_writer::add_member(const zrk_file_entry& entry) {
  check_member(entry.name.c_str(), entry.data, entry.size);
  try {
    const std::uint32_t size = entry.size;
    const unsigned char* data = entry.data;
    // The table bound is tested before any total changes, so a refused member leaves the counts as
    // they were.
    if (table_size + raw_entry_size(entry) > max_table_size) throw zrk_errors::corrupt;
    total_size += size;
    table_size += raw_entry_size(entry);
    files.push_back(entry);

    // A solid archive keeps the caller's pointer; members_input reads it during finish().
    if (chunk_size == 0) return;
    std::uint32_t consumed = 0;
    while (consumed < size) {
      // With chunk_size 4096, chunk_fill 4000 and a 300-byte member, 96 bytes fill and flush the
      // chunk, then the remaining 204 start the next one.
      std::uint32_t n = std::min(chunk_size - chunk_fill, size - consumed);
      std::memcpy(chunk_buffer.get() + chunk_fill, data + consumed, n);
      chunk_fill += n;
      consumed += n;
      if (chunk_fill == chunk_size) {
        compress_chunk();
        chunk_fill = 0;
      }
    }
    files.back().data = nullptr;  // copied: the caller's buffer is free again
  } catch (zrk_errors) {
    abort();
    throw;
  }
}

void zrk_writer::compress_chunk() {
  // out_len goes in as the buffer's capacity and comes back as the coded length.
  std::uint32_t out_len = chunk_size;
  if (!lzma_encode_buffer(chunk_buffer.get(), chunk_fill, compressed_buffer.get(), out_len, algorithm,
                          dictionary, fast_bytes))
    throw zrk_errors::encode_failed;
  write_block(compressed_buffer.get(), out_len);
}

void zrk_writer::write_block(const unsigned char* stored, std::uint32_t n) {
  unsigned char field[4];
  store_be32(field, n);
  stream->write(field, 4);
  stream->write(stored, n);
  // Each block is its big-endian length, the stored bytes, then the CRC-32 of those stored bytes.
  store_be32(field, crc32_of(stored, n));
  stream->write(field, 4);
}

void zrk_writer::write_solid_block() {
  // The length field is written here as zero and patched once coding has produced the real count.
  const std::uint64_t length_at = stream->position();
  unsigned char field[4] = {0, 0, 0, 0};
  stream->write(field, 4);  // the length, known once the data are coded

  const std::uint32_t total = static_cast<std::uint32_t>(total_size);
  members_input input(files);
  archive_sink sink(*stream);
  std::uint32_t out_len = total;  // steers the dictionary to the data's size
  bool ok = lzma_encode_stream(input, total, sink, out_len, algorithm, dictionary, fast_bytes);
  // A write failure is tested first so it reports as cannot_create rather than encode_failed.
  if (sink.failed) throw zrk_errors::cannot_create;
  if (!ok || sink.too_large) throw zrk_errors::encode_failed;

  store_be32(field, out_len);
  stream->write_at(length_at, field, 4);
  store_be32(field, sink.crc);
  stream->write(field, 4);
}

void zrk_writer::finish() {
  check_open();
  try {
    if (chunk_size == 0) {
      write_solid_block();
    } else {
      // A partly filled last chunk is compressed at its actual fill.
      if (chunk_fill > 0) compress_chunk();
      chunk_fill = 0;
      chunk_buffer.reset();
      compressed_buffer.reset();
    }
    write_file_table();
    stream->commit();
  } catch (zrk_errors) {
    abort();
    throw;
  }
  // With the stream gone, later calls fail in check_open and the destructor's abort() has nothing
  // to discard.
  stream.reset();
  files.clear();
}

std::vector<unsigned char> zrk_writer::compress_file_table(const std::string& raw) {
  const std::uint32_t r = static_cast<std::uint32_t>(raw.size());
  // A table no longer than the head plus the coder's properties is left raw.
  if (r <= compressed_table_head + lzma_model::properties_size) return {};
  // Layout: a zero marker byte, the raw length as big-endian 32 bits, then the coded table.
  std::vector<unsigned char> table(compressed_table_head + r);
  table[0] = 0x00;
  store_be32(table.data() + 1, r);
  std::uint32_t out_len = r;
  bool ok = lzma_encode_buffer(reinterpret_cast<const unsigned char*>(raw.data()), r,
                               table.data() + compressed_table_head, out_len, table_compression.algorithm,
                               table_compression.dictionary, table_compression.fast_bytes);
  // Kept only when strictly smaller; e.g. head plus 150 coded bytes against a 200-byte raw table
  // is kept, while 200 or more falls back to raw.
  if (!ok || out_len + compressed_table_head >= r) return {};
  table.resize(out_len + compressed_table_head);
  return table;
}

void zrk_writer::write_file_table() {
  const std::string raw = serialise_file_table(files);
  std::vector<unsigned char> compressed = compress_file_table(raw);
  std::uint32_t length;
  if (!compressed.empty()) {
    stream->write(compressed.data(), compressed.size());
    length = static_cast<std::uint32_t>(compressed.size());
  } else {
    stream->write(raw.data(), raw.size());
    length = static_cast<std::uint32_t>(raw.size());
  }
  // The table's length follows it as the archive's last four bytes, big-endian.
  unsigned char field[4];
  store_be32(field, length);
  stream->write(field, 4);
}

// Can run more than once; later calls find the buffers and stream already gone.
void zrk_writer::abort() {
  chunk_buffer.reset();
  compressed_buffer.reset();
  if (stream) stream->discard();
  stream.reset();
}

}  // namespace ZRK
