// In-process reader of RAR 1.5 to 2.x archives: lists the members and
// extracts one member into memory. Stored members of unpack versions 13..20
// are copied and compressed members of version 20 decoded with the RAR 2.0
// method; every other member is left to the outside "unrar".
//
// Plain procedural code: counts or a rar_result, no exceptions, no messages.
// All working state lives in one process-wide record, so only one archive is
// handled at a time and a call must end before the next one starts.
#pragma once

#include <cstdint>

// One listed member. Allocated by rar_list, owned by the caller until
// rar_free_list.
struct rar_list_entry {
  char* name;                // stored name up to its first zero byte, at most 259 bytes
  std::uint16_t name_size;   // stored name size, cut to 259
  std::uint32_t pack_size;
  std::uint32_t unp_size;
  std::uint8_t host_os;
  std::uint32_t file_crc;    // as stored, never checked
  std::uint32_t file_time;   // DOS date and time as stored
  std::uint8_t unp_ver;
  std::uint8_t method;       // 0x30 stored
  std::uint32_t attributes;
  std::uint16_t flags;       // the file header's flags; 0x00E0 all set marks a directory
  rar_list_entry* next;
};

// Lists the archive's members in archive order into *head (none on failure
// or when the archive holds no member). Returns the number of entries, 0 on
// failure.
std::int32_t rar_list(const char* archive_path, rar_list_entry** head);

// Frees every entry of a list from rar_list; head may be none.
void rar_free_list(rar_list_entry* head);

// What an extraction came to.
enum class rar_result {
  extracted,            // the member's bytes were handed over
  failed,               // no such member, damaged data, or no memory
  unsupported_version,  // the wanted member, or in a solid archive a member
                        // before it, needs another unpacker: an unpack
                        // version outside 13..20, or a compressed member
                        // below version 20 (the RAR 1.5 method)
};

// Extracts the first member whose name equals member_name (letters compared
// without case, '/', '\' and '_' all equal). On rar_result::extracted hands
// over a buffer from malloc (the caller frees it with free) holding *size
// bytes, never more than the member's unpacked size; on any other result
// *data is none and *size 0.
rar_result rar_extract_to_memory(unsigned char** data, std::uint32_t* size, const char* member_name,
                                 const char* archive_path);

// The same for the member at `index` in the order rar_list lists them, so
// that of two members whose names are alike the one meant is delivered.
rar_result rar_extract_member_to_memory(unsigned char** data, std::uint32_t* size, std::uint32_t index,
                                        const char* archive_path);
