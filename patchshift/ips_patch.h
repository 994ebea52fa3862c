// An IPS patch in memory: its records in file order, parsed from and encoded
// to the file's bytes, with every offset movable by a fixed amount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace patchshift {

// One record. Payload bytes stay in the patch's byte buffer; data_pos is where
// they start there (for a run record, where its one fill byte is).
struct patch_segment {
  std::int32_t offset;  // may become negative after a downward shift
  std::int32_t length;  // payload size, or the run length of a run record
  std::size_t data_pos;
  bool rle;
};

struct ips_patch {
  std::vector<unsigned char> bytes;  // the file as read
  std::vector<patch_segment> segments;
  // Many patches carry three bytes after "EOF": the size to cut the patched
  // file to. It is a position in the target file like an offset.
  bool has_truncation = false;
  std::int32_t truncation_size = 0;
};

constexpr std::int32_t largest_offset = 0xFFFFFF;
constexpr std::int32_t end_marker = 0x454F46;  // "EOF" read as an offset

enum parse_result { parse_ok = 0, parse_not_ips = 2, parse_truncated = 3 };

// Parses patch.bytes into its records. On parse_truncated, problem says where.
parse_result parse_patch(ips_patch& patch, std::string& problem);

void shift_offsets(ips_patch& patch, std::int32_t delta);

inline bool is_rle_segment(const patch_segment& segment) { return segment.rle; }

// The bytes of the patch as written: records before the start of the file
// are cut or dropped. Fails, with problem set, when a record cannot be
// written as what it is: an offset past 0xFFFFFF or equal to the end marker.
bool encode_patch(const ips_patch& patch, std::vector<unsigned char>& out, std::string& problem);

}  // namespace patchshift
