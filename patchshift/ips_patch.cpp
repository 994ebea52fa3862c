/*
 * Turns the bytes of an IPS patch into a list of records that point back into those bytes, and
 * turns such a list back into bytes. parse_patch fills the segments and truncation fields from
 * patch.bytes, and shift_offsets moves them in place. encode_patch then copies payloads out of the
 * same patch.bytes through each record's data_pos, so the buffer must stay as it was parsed
 * between these calls. Encoding trims records that a downward shift left before offset 0, and
 * refuses any offset it cannot write.
 */
#include "patchshift/ips_patch.h"

#include <cstdio>
#include <cstring>

#include "vexl/digest/byte_order.h"

namespace patchshift {
namespace {

// Only the low 24 bits are written, high byte first. Both callers check the value against
// largest_offset first, because higher bits would be lost here.
void put24(std::vector<unsigned char>& out, std::int32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 16));
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

void put16(std::vector<unsigned char>& out, std::int32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

// The width of six is only a minimum, so larger values keep all their digits: 0x1000001 prints as
// "0x1000001".
std::string hex6(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(value));
  return text;
}

std::string cut_short(std::size_t record, std::size_t at) {
  return "record " + std::to_string(record) + " is cut short at byte " + std::to_string(at);
}

// Why a record that starts at offset cannot be written, or empty.
std::string unwritable(std::int32_t offset, std::size_t record) {
  if (offset > largest_offset)
    return "record " + std::to_string(record) + " would move to offset " + hex6(offset) +
           ", past the largest IPS offset 0xFFFFFF";
  if (offset == end_marker)
    return "record " + std::to_string(record) + " would move to offset " + hex6(offset) +
           ", which reads back as the \"EOF\" marker";
  return std::string();
}

}  // namespace

parse_result parse_patch(ips_patch& patch, std::string& problem) {
  const std::vector<unsigned char>& b = patch.bytes;
  const std::size_t size = b.size();
  patch.segments.clear();
  patch.has_truncation = false;
  if (size < 5 || std::memcmp(b.data(), "PATCH", 5) != 0) return parse_not_ips;

  std::size_t pos = 5;
  for (;;) {
    const std::size_t record = patch.segments.size() + 1;
    // Three bytes are needed to tell a record's offset from the end marker. With none left the
    // marker is missing; with one or two left, the record starting there is cut.
    if (size - pos < 3) {
      problem = pos == size ? "no \"EOF\" marker" : cut_short(record, size);
      return parse_truncated;
    }
    const std::int32_t offset = static_cast<std::int32_t>(load_be24(&b[pos]));
    if (offset == end_marker) {
      pos += 3;
      break;
    }
    if (size - pos < 5) {
      problem = cut_short(record, size);
      return parse_truncated;
    }
    const std::int32_t length = load_be16(&b[pos + 3]);
    pos += 5;
    // A zero length marks a run record: two bytes of run length and one fill byte follow it.
    if (length != 0) {
      if (size - pos < static_cast<std::size_t>(length)) {
        problem = cut_short(record, size);
        return parse_truncated;
      }
      patch.segments.push_back({offset, length, pos, false});
      pos += length;
    } else {
      if (size - pos < 3) {
        problem = cut_short(record, size);
        return parse_truncated;
      }
      // data_pos skips the two run-length bytes and points at the fill byte.
      patch.segments.push_back({offset, load_be16(&b[pos]), pos + 2, true});
      pos += 3;
    }
  }
  // Exactly three bytes after the marker are a truncation size and change
  // what the patch does, so they are kept; anything else there is dropped.
  if (size - pos == 3) {
    patch.has_truncation = true;
    patch.truncation_size = static_cast<std::int32_t>(load_be24(&b[pos]));
  }
  return parse_ok;
}

void shift_offsets(ips_patch& patch, std::int32_t delta) {
  for (patch_segment& segment : patch.segments) segment.offset += delta;
  if (patch.has_truncation) patch.truncation_size += delta;
}

bool encode_patch(const ips_patch& patch, std::vector<unsigned char>& out, std::string& problem) {
  out.clear();
  out.reserve(patch.bytes.size());
  out.insert(out.end(), {'P', 'A', 'T', 'C', 'H'});
  std::size_t record = 0;
  for (const patch_segment& segment : patch.segments) {
    ++record;
    std::int32_t offset = segment.offset;
    std::int32_t length = segment.length;
    std::size_t data_pos = segment.data_pos;
    // Example: offset 0x100 with 0x180 payload bytes, shifted by -512, becomes -0x100. The cut is
    // 0x100, so the record is written at offset 0 with length 0x80, and its payload starts 0x100
    // bytes later.
    if (offset < 0) {
      if (offset + length <= 0) continue;  // wholly before the file
      const std::int32_t cut = -offset;
      offset = 0;
      length -= cut;
      // A run has a single fill byte whatever its length, so only its length shrinks.
      if (!segment.rle) data_pos += cut;
    }
    // This is checked after trimming, since a trimmed record starts at 0.
    problem = unwritable(offset, record);
    if (!problem.empty()) return false;
    put24(out, offset);
    if (segment.rle) {
      put16(out, 0);
      put16(out, length);
      out.push_back(patch.bytes[data_pos]);
    } else {
      put16(out, length);
      out.insert(out.end(), patch.bytes.begin() + data_pos, patch.bytes.begin() + data_pos + length);
    }
  }
  out.insert(out.end(), {'E', 'O', 'F'});
  if (patch.has_truncation) {
    // Cut to before the start of the file: nothing of it is left.
    const std::int32_t truncation = patch.truncation_size < 0 ? 0 : patch.truncation_size;
    if (truncation > largest_offset) {
      problem = "the truncation size after \"EOF\" would become " + hex6(truncation) +
                ", past the largest IPS size 0xFFFFFF";
      return false;
    }
    put24(out, truncation);
  }
  return true;
}

}  // namespace patchshift
