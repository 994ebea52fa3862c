/*
 * Writes and reads ZRK archives independently for tests. The header is "ZRK", a zero, 'N', a
 * version byte and a big-endian chunk size, ten bytes in all. Blocks follow, each framed as a
 * length, the LZMA-coded bytes and their CRC-32. Then comes the file table, raw or marked by a
 * leading zero byte and compressed, and a trailing 32-bit table length. read_archive works
 * backwards from that trailer. It parses the table, derives each block's decoded length from the
 * members' total size and the chunk size, checks both levels of CRC, and splits the decoded bytes
 * among the members in table order.
 */
#include "zrk/tests/zrk_oracle.h"

#include <zlib.h>

#include <algorithm>

#include "zrk/tests/lzma_test_data.h"

namespace zrk_oracle {

namespace {

// Most significant byte first.
void be32(bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void be16(bytes& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

// The caller must make sure four bytes exist at `at`.
std::uint32_t read_be32(const bytes& in, std::size_t at) {
  return std::uint32_t(in[at]) << 24 | std::uint32_t(in[at + 1]) << 16 | std::uint32_t(in[at + 2]) << 8 |
         in[at + 3];
}

// crc32(0L, Z_NULL, 0) supplies zlib's initial value.
std::uint32_t zlib_crc(const unsigned char* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

bytes lzma_of(const bytes& data, std::uint32_t dictionary) {
  // lc 3, lp 0, pb 2: the properties byte 0x5D the format uses.
  return lzma_test::liblzma_encode(data, dictionary, 273, 3, 0, 2);
}

// The CRC covers the stored, coded bytes, not the decoded data.
void append_block(bytes& out, const bytes& stored) {
  be32(out, static_cast<std::uint32_t>(stored.size()));
  out.insert(out.end(), stored.begin(), stored.end());
  be32(out, zlib_crc(stored.data(), stored.size()));
}

}  // namespace

bytes make_archive(const std::vector<member>& members, const layout& how) {
  bytes out = {'Z', 'R', 'K', 0x00, 'N', static_cast<unsigned char>(how.version)};
  be32(out, how.chunk_size);

  bytes all;
  for (const member& m : members) all.insert(all.end(), m.data.begin(), m.data.end());
  // All members are concatenated first, so with chunks a member can span block borders. For
  // example, 70000 bytes in chunks of 0x3000 give five blocks of 12288 bytes and a last one of
  // 8560.
  if (how.chunk_size == 0) {
    append_block(out, lzma_of(all, how.dictionary));
  } else {
    for (std::size_t at = 0; at < all.size(); at += how.chunk_size) {
      std::size_t end = std::min(all.size(), at + how.chunk_size);
      append_block(out, lzma_of(bytes(all.begin() + at, all.begin() + end), how.dictionary));
    }
  }

  bytes table;
  for (const member& m : members) {
    table.insert(table.end(), m.name.begin(), m.name.end());
    table.push_back(0);
    table.insert(table.end(), m.comment.begin(), m.comment.end());
    table.push_back(0);
    be32(table, static_cast<std::uint32_t>(m.data.size()));
    be32(table, zlib_crc(m.data.data(), m.data.size()));
    be16(table, m.dos_date);
    be16(table, m.dos_time);
  }
  // A raw table begins with the first byte of a nonempty name, so a leading zero can only mark the
  // compressed form, followed by the raw length.
  if (how.compress_table) {
    bytes packed = {0x00};
    be32(packed, static_cast<std::uint32_t>(table.size()));
    bytes stream = lzma_of(table, 0x10000);
    packed.insert(packed.end(), stream.begin(), stream.end());
    table = packed;
  }
  out.insert(out.end(), table.begin(), table.end());
  // The trailer counts the table as stored, compressed or not.
  be32(out, static_cast<std::uint32_t>(table.size()));
  return out;
}

bool read_archive(const bytes& file, archive& out, std::string& error) {
  out = archive();
  auto fail = [&](const std::string& why) {
    error = why;
    return false;
  };
  // The 10-byte header plus the 4-byte trailer.
  if (file.size() < 14) return fail("shorter than header and trailer");
  if (!(file[0] == 'Z' && file[1] == 'R' && file[2] == 'K' && file[3] == 0 && file[4] == 'N'))
    return fail("magic");
  out.version = file[5];
  out.chunk_size = read_be32(file, 6);

  const std::uint32_t length = read_be32(file, file.size() - 4);
  // Keeps the table between the header and the trailer.
  if (length > file.size() - 14) return fail("table length");
  const std::size_t table_at = file.size() - 4 - length;
  bytes table(file.begin() + table_at, file.end() - 4);
  if (!table.empty() && table[0] == 0) {
    out.table_compressed = true;
    if (table.size() < 10) return fail("compressed table too short");
    std::uint32_t raw = read_be32(table, 1);
    bytes decoded;
    if (!lzma_test::liblzma_decode(bytes(table.begin() + 5, table.end()), raw, decoded))
      return fail("compressed table does not decode");
    table = decoded;
  }

  std::vector<std::uint32_t> crcs;
  std::uint64_t total = 0;
  for (std::size_t at = 0; at < table.size();) {
    member m;
    while (at < table.size() && table[at] != 0) m.name += static_cast<char>(table[at++]);
    // The post-increment steps past the zero. If `at` was already at the end, the name had no
    // zero.
    if (at++ >= table.size()) return fail("name without its zero");
    while (at < table.size() && table[at] != 0) m.comment += static_cast<char>(table[at++]);
    if (at++ >= table.size()) return fail("comment without its zero");
    // The size, CRC, date and time need 12 more bytes.
    if (table.size() - at < 12) return fail("entry cut short");
    m.data.resize(read_be32(table, at));
    crcs.push_back(read_be32(table, at + 4));
    m.dos_date = static_cast<std::uint16_t>(table[at + 8] << 8 | table[at + 9]);
    m.dos_time = static_cast<std::uint16_t>(table[at + 10] << 8 | table[at + 11]);
    at += 12;
    if (m.name.empty()) return fail("entry without a name");
    // Kept in 64 bits so that member sizes can sum past 32 bits without wrapping.
    total += m.data.size();
    out.members.push_back(m);
  }

  // The block lengths come from the table alone: one block for a solid archive, otherwise full
  // chunks and a shorter last one. A chunked archive with no data has no blocks at all.
  std::vector<std::uint64_t> lengths;
  if (out.chunk_size == 0) {
    lengths.push_back(total);
  } else {
    for (std::uint64_t at = 0; at < total; at += out.chunk_size)
      lengths.push_back(std::min<std::uint64_t>(out.chunk_size, total - at));
  }
  bytes all;
  std::size_t at = 10;
  for (std::uint64_t u : lengths) {
    // Room is needed for a block's length and its CRC before the table.
    if (table_at - at < 8) return fail("block header beyond the data");
    std::uint32_t n = read_be32(file, at);
    if (n > table_at - at - 8) return fail("block beyond the data");
    bytes stored(file.begin() + at + 4, file.begin() + at + 4 + n);
    if (zlib_crc(stored.data(), n) != read_be32(file, at + 4 + n)) return fail("block CRC-32");
    bytes decoded;
    if (!lzma_test::liblzma_decode(stored, u, decoded)) return fail("block does not decode");
    all.insert(all.end(), decoded.begin(), decoded.end());
    out.blocks.push_back(stored);
    at += 8 + n;
  }
  // Any bytes left between the last block and the table are refused.
  if (at != table_at) return fail("blocks do not end where the table begins");

  std::size_t offset = 0;
  for (std::size_t i = 0; i < out.members.size(); ++i) {
    bytes& data = out.members[i].data;
    // Each member's data was sized while parsing, so this copies its slice of the concatenated
    // output in table order.
    std::copy(all.begin() + offset, all.begin() + offset + data.size(), data.begin());
    offset += data.size();
    if (zlib_crc(data.data(), data.size()) != crcs[i]) return fail("member CRC-32");
  }
  return true;
}

}  // namespace zrk_oracle
