// An independent reading and writing of ZRK archives for tests, made from
// the format's description alone and sharing no code with the archive
// writer or reader: liblzma codes the LZMA payloads (through the
// properties rewrite of the LZMA tests) and zlib computes the CRC-32s.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrk_oracle {

using bytes = std::vector<unsigned char>;

struct member {
  std::string name;
  std::string comment;
  bytes data;
  std::uint16_t dos_date = 0x21;  // 1 January 1980
  std::uint16_t dos_time = 0;
};

struct layout {
  unsigned version = 1;
  std::uint32_t chunk_size = 0;  // 0: one solid block
  std::uint32_t dictionary = 0x100000;
  bool compress_table = false;
};

// The archive's bytes, every payload coded by liblzma.
bytes make_archive(const std::vector<member>& members, const layout& how);

struct archive {
  unsigned version = 0;
  std::uint32_t chunk_size = 0;
  bool table_compressed = false;
  std::vector<bytes> blocks;  // each block's stored bytes, properties included
  std::vector<member> members;
};

// Reads every part of the archive, checks the block and member CRC-32s and
// decodes with liblzma. False with `error` set when anything does not fit.
bool read_archive(const bytes& file, archive& out, std::string& error);

}  // namespace zrk_oracle
