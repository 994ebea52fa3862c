// Reads one ZRK archive: the table is read and the archive's structure
// checked when it is opened; members are extracted into memory the caller
// provides. Every declared size is bounded before anything is allocated or
// decoded, every block's CRC-32 and every extracted member's CRC-32 is
// compared with the bytes, so a damaged archive gives an error and never
// wrong bytes. Blocks stream from the file into the decoder and are never
// held whole; one member's extraction decodes no further than its end and
// keeps nothing but its bytes, so a set of any size costs the member and
// the decoder's window: the stored dictionary cut to the member's end,
// plus a reserve as large again (at least 2 MiB), 128 MiB at most; only
// as much of it is touched as has been decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "zrk/zrk_file_io.h"
#include "zrk/zrk_format.h"

namespace ZRK {

// A member as the reader lists it.
struct zrk_file_info {
  std::string name;
  std::string comment;
  std::uint32_t size = 0;
  std::uint32_t crc32 = 0;
  std::time_t time = 0;  // from the entry's DOS date and time, local time
  std::uint16_t dos_date = 0;  // the entry's DOS date and time as stored
  std::uint16_t dos_time = 0;
};

class zrk_reader {
 public:
  // Opens the archive, reads its table and checks that header, blocks,
  // table and trailer fit together. Throws zrk_errors: cannot_open,
  // corrupt (not a ZRK archive, or damaged), bad_version (above 1),
  // decode_failed (the compressed table does not decode).
  explicit zrk_reader(const char* path);
  ~zrk_reader();
  zrk_reader(const zrk_reader&) = delete;
  zrk_reader& operator=(const zrk_reader&) = delete;

  // One record per member, in table order.
  std::vector<zrk_file_info> get_files() const;

  // Writes member `index` (table order) to dest, which must have room for
  // its size. Throws zrk_errors: no_member (no such member, or it is
  // empty), no_memory (for a block), corrupt (a block or the member fails
  // its CRC-32, or the file can no longer be read), decode_failed (a block
  // does not decode).
  void extract_file(std::size_t index, unsigned char* dest);
  // The first member of that name (same bytes, same length).
  void extract_file(const std::string& name, unsigned char* dest);

  // Writes every member to dest, which must have room for all of them
  // together; returns where each member begins there. Throws as
  // extract_file does, no_member aside.
  std::vector<unsigned char*> extract_all(unsigned char* dest);

  bool is_solid() const { return chunk_size == 0; }

 private:
  void read_file_table(std::uint64_t file_size);
  void check_blocks();
  // Decodes block k and stores its bytes [skip, skip + keep) at out.
  void decode_block(std::size_t k, std::uint32_t skip, std::uint32_t keep, unsigned char* out);
  // Uncompressed bytes of block k.
  std::uint32_t block_length(std::size_t k) const;
  void check_member(std::size_t index, const unsigned char* data) const;

  std::unique_ptr<input_file> stream;
  std::vector<zrk_file_entry> files;
  std::uint32_t chunk_size = 0;
  std::uint64_t total_size = 0;          // all members' bytes
  std::uint64_t table_start = 0;         // offset of the file table
  std::vector<std::uint64_t> block_at;   // offset of each block's stored bytes
  std::vector<std::uint32_t> block_stored;  // and their length
  std::vector<std::uint64_t> member_at;  // offset of each member in the data
};

}  // namespace ZRK
