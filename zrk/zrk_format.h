// The ZRK archive on disk, shared by the writer and the reader:
//
//   header   "ZRK" 0x00 'N', version (1), chunk_size (0 = solid)
//   blocks   each: length n, n stored bytes (LZMA properties and stream),
//            CRC-32 of the n stored bytes
//   table    one entry per member (name 0, comment 0, size, crc32,
//            dos_date, dos_time), raw or LZMA-compressed behind a 0x00 byte
//   trailer  the table's length, the file's last four bytes
//
// Every integer is unsigned and big-endian (vexl/digest/byte_order.h). The members' bytes, one after
// another in table order, form one sequence: a solid archive stores it as
// one block, a chunked one cuts it into chunk_size pieces.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "vexl/digest/byte_order.h"
#include "zrk/lzma_model.h"

namespace ZRK {

// Thrown by value by the writer and the reader.
enum class zrk_errors : int {
  cannot_create = 0,  // the archive cannot be created, or a write to it failed
  no_memory = 1,      // a buffer cannot be allocated
  cannot_open = 2,    // the archive cannot be opened, or is not open
  corrupt = 3,        // not a ZRK archive, or its structure or a CRC-32 is wrong
  bad_version = 4,    // version byte above 1
  encode_failed = 5,  // the LZMA encoder failed or its output did not fit
  decode_failed = 6,  // the LZMA decoder failed or produced the wrong length
  no_member = 7,      // no such member, or the member is empty
};

constexpr unsigned char zrk_magic[5] = {'Z', 'R', 'K', 0x00, 'N'};
constexpr unsigned char zrk_version = 1;
// Where the header's fields sit.
constexpr std::uint32_t version_offset = sizeof zrk_magic;
constexpr std::uint32_t chunk_size_offset = version_offset + 1;
constexpr std::uint32_t header_size = chunk_size_offset + 4;
constexpr std::uint32_t trailer_size = 4;
// Length field and CRC-32 around each block's stored bytes.
constexpr std::uint32_t block_overhead = 8;
// Every stream starts with the LZMA properties (lzma_model::properties_size
// bytes), whose first byte is always lzma_model::default_properties_byte.
// Name terminator, comment terminator, size, crc32, dos_date, dos_time.
constexpr std::uint32_t entry_fixed_size = 14;
// Marker byte and raw length in front of a compressed table.
constexpr std::uint32_t compressed_table_head = 5;

// What an archive may declare. The writer never goes past these and the
// reader refuses anything beyond them before allocating or decoding: the
// members together fit the 32-bit sizes the coder works in (a set of many
// images is fine: the reader decodes only what it keeps and holds no more
// than one member and the decoder's window), a chunk is no larger than the
// largest ROM image vexl accepts (64 Mbit and a 512-byte copier header),
// the raw file table is at most 1 MiB, and a stored dictionary is at most
// the largest level's.
constexpr std::uint32_t max_total_size = 0xFFFFFFFF;
constexpr std::uint32_t max_chunk_size = 0x800000 + 512;
constexpr std::uint32_t max_table_size = 0x100000;
constexpr std::uint32_t max_archive_dictionary = 0x4000000;
static_assert(max_archive_dictionary <= lzma_model::max_coder_dictionary);

// The LZMA encoder's settings for one compression level.
struct zrk_compression_level {
  std::uint32_t algorithm;
  std::uint32_t dictionary;
  std::uint32_t fast_bytes;
};

// Levels 0..3; only the dictionary ends up in the archive.
extern const zrk_compression_level compression_levels[4];
// The file table is compressed with these whatever the level.
constexpr zrk_compression_level table_compression = {2, 0x1000000, 255};

// One member, as the writer records it and the reader finds it.
struct zrk_file_entry {
  std::string name;
  std::string comment;
  std::uint32_t size = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  const unsigned char* data = nullptr;  // not owned
};

// MS-DOS date and time of t in local time, 2-second resolution. Times
// outside the years the fields can hold (1980 to 2107) are stored as the
// nearest one they can.
void to_dos_time(std::time_t t, std::uint16_t& dos_date, std::uint16_t& dos_time);

// The time_t of a DOS date and time read as local time.
std::time_t from_dos_time(std::uint16_t dos_date, std::uint16_t dos_time);

}  // namespace ZRK
