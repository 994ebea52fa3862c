// Creates one ZRK archive: construct, add members, then finish(). The
// archive is written into a new file beside its path and takes the path's
// place only when finish() succeeds; a writer destroyed before that, or
// after any call threw, removes its new file and leaves whatever was at the
// path untouched. The destructor never throws.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "zrk/zrk_file_io.h"
#include "zrk/zrk_format.h"

namespace ZRK {

class zrk_writer {
 public:
  // level 0..3; chunk_size 0 for a solid archive, else the uncompressed
  // bytes per block (at most max_chunk_size). Throws zrk_errors:
  // encode_failed for a level outside 0..3, corrupt for a chunk size above
  // the bound, cannot_create when the new file cannot be created, no_memory
  // when the chunk buffers cannot be had. stands_for: the archive is a
  // file of a name of its own (see replacement_file).
  zrk_writer(const char* path, int level, std::uint32_t chunk_size, const std::string& stands_for = std::string());
  ~zrk_writer();
  zrk_writer(const zrk_writer&) = delete;
  zrk_writer& operator=(const zrk_writer&) = delete;

  // Records one member with the CRC-32 of its bytes. A solid archive keeps
  // the data pointer: the bytes must stay valid and unchanged until
  // finish() returns. A chunked archive copies them at once and writes
  // every block that fills. Throws zrk_errors: corrupt for a member the
  // format cannot hold (an empty name, or more data or table than the
  // bounds allow), encode_failed when a chunk does not compress into
  // chunk_size bytes, cannot_create when a write fails, cannot_open after
  // an earlier failure or finish().
  void add_file(const char* name, const unsigned char* data, std::uint32_t size, std::time_t time,
                const char* comment);
  // The same with a CRC-32 the caller supplies; it is stored as given.
  void add_file_with_crc(const char* name, const unsigned char* data, std::uint32_t size,
                         std::time_t time, const char* comment, std::uint32_t crc32);
  // The same with every field of the entry stored as given, its DOS date
  // and time included, for a member carried over from another archive.
  void add_member(const zrk_file_entry& entry);

  // Writes the block or blocks still due, the file table and the trailer,
  // and puts the archive in place. Throws zrk_errors: encode_failed when
  // the data do not compress, cannot_create when a write, the flush, the
  // close or the rename fails, cannot_open after an earlier failure or
  // finish().
  void finish();

 private:
  void write_header();
  void compress_chunk();
  void write_block(const unsigned char* stored, std::uint32_t n);
  void write_solid_block();
  void write_file_table();
  // The compressed form of the raw table when it is smaller, else empty.
  std::vector<unsigned char> compress_file_table(const std::string& raw);
  void abort();
  void check_open() const;
  // Refuses (and aborts on) a member the format cannot hold.
  void check_member(const char* name, const unsigned char* data, std::uint32_t size);

  std::unique_ptr<output_file> stream;
  std::vector<zrk_file_entry> files;
  std::uint32_t algorithm = 0;
  std::uint32_t dictionary = 0;
  std::uint32_t fast_bytes = 0;
  std::uint32_t chunk_size = 0;
  std::uint32_t chunk_fill = 0;
  std::unique_ptr<unsigned char[]> chunk_buffer;
  std::unique_ptr<unsigned char[]> compressed_buffer;
  std::uint64_t total_size = 0;   // all members' bytes so far
  std::uint64_t table_size = 0;   // the raw table's length so far
};

}  // namespace ZRK
