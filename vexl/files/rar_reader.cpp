// Archive walk, listing and extraction of the in-process RAR reader.
#include "vexl/files/rar_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vexl/digest/byte_order.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/rar_state.h"

rar_reader_state rar_state;

namespace {

constexpr std::uint8_t block_file = 0x74;
constexpr std::uint8_t block_end_walk = 0x77;
constexpr std::uint8_t method_stored = 0x30;
constexpr std::uint32_t main_header_size = 13;
constexpr std::uint32_t block_header_size = 32;
// First output reservation of a compressed member; the buffer grows with
// the bytes really decoded, so a damaged header's size costs nothing.
constexpr std::uint32_t first_output_reserve = 0x10000;

const unsigned char rar_marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const unsigned char plaxor_marker[7] = {'P', 'l', 'a', 'x', 'o', 'r', '!'};

std::int64_t position() { return static_cast<std::int64_t>(ftello(rar_state.archive_file)); }

bool seek_to(std::int64_t offset) {
  return offset >= 0 && fseeko(rar_state.archive_file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void close_archive() {
  if (rar_state.archive_file != nullptr) std::fclose(rar_state.archive_file);
  rar_state.archive_file = nullptr;
}

// Reads up to `wanted` header bytes into buf and zero-fills the rest, so a
// header cut short by the end of the file decodes with zeros in its missing
// bytes. Returns the number of bytes read.
std::size_t rar_read_header(unsigned char* buf, std::size_t wanted) {
  std::size_t got = std::fread(buf, 1, wanted, rar_state.archive_file);
  std::memset(buf + got, 0, block_header_size - got);
  return got;
}

void decode_main_header(const unsigned char* b, rar_main_header& h) {
  h.crc = load_le16(b);
  h.type = b[2];
  h.flags = load_le16(b + 3);
  h.header_size = load_le16(b + 5);
}

void decode_file_header(const unsigned char* b, rar_file_header& h) {
  h.crc = load_le16(b);
  h.type = b[2];
  h.flags = load_le16(b + 3);
  h.header_size = load_le16(b + 5);
  h.pack_size = load_le32(b + 7);
  h.unp_size = load_le32(b + 11);
  h.host_os = b[15];
  h.file_crc = load_le32(b + 16);
  h.file_time = load_le32(b + 20);
  h.unp_ver = b[24];
  h.method = b[25];
  h.name_size = load_le16(b + 26);
  h.attributes = load_le32(b + 28);
}

// Opens the archive and reads its marker and main header; the position is
// then where the first block is looked for. A file without either marker is
// refused rather than walked with a made-up main header.
bool rar_open_archive(const char* path) {
  close_archive();
  // Opened like every input file, so that a FIFO is refused, not waited on.
  unique_fd file(open_for_reading(path));
  if (!file.valid()) return false;
  rar_state.archive_file = ::fdopen(file.get(), "rb");
  if (rar_state.archive_file == nullptr) return false;
  file.release();
  struct stat st;
  rar_state.archive_size = fstat(fileno(rar_state.archive_file), &st) == 0 ? st.st_size : 0;
  if (std::fread(rar_state.marker, 1, 7, rar_state.archive_file) != 7 ||
      (std::memcmp(rar_state.marker, rar_marker, 7) != 0 && std::memcmp(rar_state.marker, plaxor_marker, 7) != 0)) {
    close_archive();
    return false;
  }
  unsigned char buf[block_header_size];
  if (rar_read_header(buf, main_header_size) != main_header_size) {
    close_archive();
    return false;
  }
  decode_main_header(buf, rar_state.main_header);
  // Relative seek: a header size below 13 moves back, never before byte 7.
  seek_to(position() + static_cast<std::int64_t>(rar_state.main_header.header_size) - main_header_size);
  return true;
}

// Walks from the current position to the next file header and reads its
// name. False when the walk ends: end of file, a header size below 7, a span
// that does not move forward, or a 0x77 block.
bool rar_next_file_header() {
  for (;;) {
    std::int64_t start = position();
    if (start < 0) return false;
    unsigned char buf[block_header_size];
    if (rar_read_header(buf, block_header_size) == 0) return false;
    rar_file_header h;
    decode_file_header(buf, h);
    if (h.header_size < 7) return false;
    std::int64_t next = start + h.header_size;
    if (h.flags & rar_flag_data_follows) next += h.pack_size;
    if (next <= start) return false;
    if (h.type == block_end_walk) {
      seek_to(start);
      return false;
    }
    rar_state.block_start = start;
    rar_state.next_block = next;
    if (h.type == block_file) {
      h.name_size = std::min<std::uint16_t>(h.name_size, rar_max_name);
      rar_state.file_header = h;
      std::size_t got = std::fread(rar_state.current_name, 1, h.name_size, rar_state.archive_file);
      std::memset(rar_state.current_name + got, 0, sizeof rar_state.current_name - got);
      return true;
    }
    if (!seek_to(next)) return false;
  }
}

unsigned char name_key(unsigned char c) {
  if (c == '\\' || c == '/') return '_';
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  return c;
}

bool rar_names_equal(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = name_key(static_cast<unsigned char>(*a));
    unsigned char y = name_key(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Bytes of the archive file from `offset` to its end.
std::uint32_t file_bytes_from(std::int64_t offset) {
  std::int64_t left = rar_state.archive_size - offset;
  if (left <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX));
}

void rar_copy_stored() {
  const rar_file_header& h = rar_state.file_header;
  *rar_state.out_size = 0;
  if (h.unp_size == 0) return;
  // One read of what the member says and what the file really holds.
  std::uint32_t n = std::min({h.unp_size, rar_state.packed_left, file_bytes_from(position())});
  if (n == 0 || !rar_reserve_output(n)) return;
  *rar_state.out_size = rar_read_packed(rar_state.out_buffer, n);
}

// Stored members are copied for unpack versions 13..20. Compressed ones
// below 20 use the RAR 1.5 method, which the 2.0 decoder would turn into
// wrong bytes reported as a success, so they go to the outside program.
bool version_supported(const rar_file_header& h) {
  if (h.unp_ver < 13 || h.unp_ver > 20) return false;
  return h.method == method_stored || h.unp_ver == 20;
}

void release_extraction(bool success, unsigned char** data, std::uint32_t* size) {
  std::free(rar_state.window);
  rar_state.window = nullptr;
  close_archive();
  if (success) {
    *data = rar_state.out_buffer;
  } else {
    std::free(rar_state.out_buffer);
    *data = nullptr;
    *size = 0;
  }
  rar_state.out_buffer = nullptr;
  rar_state.out_capacity = 0;
  rar_state.out_size = nullptr;
}

// The extraction loop.
rar_result rar_find_and_extract() {
  rar_state.window = nullptr;
  const bool solid = (rar_state.main_header.flags & rar_main_flag_solid) != 0;
  // Every extraction starts from a cleared decoder, so a damaged member
  // that claims to continue a solid stream continues from nothing. The
  // window is made when the first compressed member is decoded: walks that
  // find nothing, or only stored members, need none.
  std::memset(&rar_state.decoder, 0, sizeof rar_state.decoder);
  for (std::int64_t index = 0; rar_next_file_header(); ++index) {
    const rar_file_header& h = rar_state.file_header;
    rar_state.is_wanted = rar_state.wanted_index >= 0
                              ? index == rar_state.wanted_index
                              : rar_names_equal(rar_state.wanted_name.c_str(), rar_state.current_name);
    if (rar_state.is_wanted) {
      rar_state.out_capacity = std::min(h.unp_size, first_output_reserve);
      const std::uint32_t first = std::max<std::uint32_t>(rar_state.out_capacity, 1);
      rar_state.out_buffer = static_cast<unsigned char*>(std::malloc(first));
      *rar_state.out_size = 0;
      if (rar_state.out_buffer == nullptr) return rar_result::failed;
    }
    if (solid || rar_state.is_wanted) {
      if (!version_supported(h)) return rar_result::unsupported_version;
      if (!seek_to(rar_state.block_start + h.header_size)) return rar_result::failed;
      rar_state.packed_left = h.pack_size;
      rar_state.unpacked_left = h.unp_size;
      rar_state.out_failed = false;
      if (h.method == method_stored) {
        if (rar_state.is_wanted) rar_copy_stored();
      } else {
        if (rar_state.window == nullptr) {
          rar_state.window = static_cast<unsigned char*>(std::calloc(rar_window_size, 1));
          if (rar_state.window == nullptr) return rar_result::failed;
        }
        rar20_unpack(rar_state.window);
      }
      if (rar_state.out_failed) return rar_result::failed;
    }
    if (rar_state.is_wanted) return rar_result::extracted;
    if (!seek_to(rar_state.next_block)) return rar_result::failed;
  }
  return rar_result::failed;
}

}  // namespace

std::uint32_t rar_read_packed(unsigned char* dest, std::uint32_t n) {
  n = std::min(n, rar_state.packed_left);
  if (n == 0) return 0;
  std::size_t got = std::fread(dest, 1, n, rar_state.archive_file);
  rar_state.packed_left -= static_cast<std::uint32_t>(got);
  return static_cast<std::uint32_t>(got);
}

bool rar_reserve_output(std::uint32_t total) {
  if (total <= rar_state.out_capacity) return true;
  std::uint32_t limit = rar_state.file_header.unp_size;
  if (total > limit) return false;
  std::uint64_t grown = std::max<std::uint64_t>(total, 2ull * rar_state.out_capacity);
  std::uint32_t capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(grown, limit));
  void* p = std::realloc(rar_state.out_buffer, capacity);
  if (p == nullptr) {
    rar_state.out_failed = true;
    return false;
  }
  rar_state.out_buffer = static_cast<unsigned char*>(p);
  rar_state.out_capacity = capacity;
  return true;
}

std::int32_t rar_list(const char* archive_path, rar_list_entry** head) {
  if (!rar_open_archive(archive_path)) return 0;
  *head = nullptr;
  rar_list_entry** tail = head;
  std::int32_t count = 0;
  while (rar_next_file_header()) {
    const rar_file_header& h = rar_state.file_header;
    auto* e = static_cast<rar_list_entry*>(std::malloc(sizeof(rar_list_entry)));
    char* name = static_cast<char*>(std::malloc(h.name_size + 1u));
    if (e == nullptr || name == nullptr) {
      // Out of memory: no half list.
      std::free(e);
      std::free(name);
      rar_free_list(*head);
      *head = nullptr;
      count = 0;
      break;
    }
    std::size_t length = strnlen(rar_state.current_name, h.name_size);
    std::memcpy(name, rar_state.current_name, length);
    name[length] = 0;
    *e = rar_list_entry{name,        h.name_size, h.pack_size, h.unp_size, h.host_os, h.file_crc,
                        h.file_time, h.unp_ver,   h.method,    h.attributes, h.flags,  nullptr};
    *tail = e;
    tail = &e->next;
    ++count;
    if (!seek_to(rar_state.next_block)) break;
  }
  close_archive();
  return count;
}

void rar_free_list(rar_list_entry* head) {
  while (head != nullptr) {
    rar_list_entry* next = head->next;
    std::free(head->name);
    std::free(head);
    head = next;
  }
}

namespace {

rar_result extract_wanted(unsigned char** data, std::uint32_t* size, const char* archive_path) {
  *data = nullptr;
  *size = 0;
  rar_state.archive_path = archive_path;
  rar_state.out_buffer = nullptr;
  rar_state.out_capacity = 0;
  rar_state.out_size = size;
  rar_state.is_wanted = false;
  if (!rar_open_archive(rar_state.archive_path.c_str())) {
    rar_state.out_size = nullptr;
    return rar_result::failed;
  }
  const rar_result result = rar_find_and_extract();
  release_extraction(result == rar_result::extracted, data, size);
  return result;
}

}  // namespace

rar_result rar_extract_to_memory(unsigned char** data, std::uint32_t* size, const char* member_name,
                                 const char* archive_path) {
  rar_state.wanted_name = member_name;
  rar_state.wanted_index = -1;
  return extract_wanted(data, size, archive_path);
}

rar_result rar_extract_member_to_memory(unsigned char** data, std::uint32_t* size, std::uint32_t index,
                                        const char* archive_path) {
  rar_state.wanted_name.clear();
  rar_state.wanted_index = index;
  return extract_wanted(data, size, archive_path);
}
