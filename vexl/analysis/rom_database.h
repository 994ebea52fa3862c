// The built-in dump database: known dumps keyed by CRC-32, known bad dumps,
// genres per parent name, publisher names, and the small helpers that turn
// the database's codes into texts. The tables are compiled-in data (see
// database_tables.cpp, made by tools/make_rom_database.py); only each
// record's `found` counter changes at run time.
#pragma once

#include <cstdint>
#include <string>

#include "vexl/analysis/database_counts.h"

struct rom_db_entry {
  std::uint32_t crc32;       // CRC-32 of the headerless, de-interleaved image
  const char* parent_name;   // group name shared by all dumps of one game
  const char* full_name;     // name of this dump, without region and revision
  std::uint8_t country;      // 0..18, or 255 for unknown
  std::uint8_t revision;     // 0 none, else (major - 1) << 4 | minor
  std::uint8_t port1;        // controller codes
  std::uint8_t port2;
  const char* short_name;    // lower-case 8.3 stem (three records carry an extension)
  std::uint32_t found;       // matches in this run; wide so it never wraps back to 1
  std::uint64_t md5_high;    // MD5 bytes 0..7, big-endian
  std::uint64_t md5_low;     // MD5 bytes 8..15, big-endian
  std::uint8_t verified;     // non-zero: a verified dump
};

struct trash_db_entry {
  std::uint32_t bad_crc32;
  std::uint32_t code;
  std::uint32_t good_crc32;
};

struct genre_db_entry {
  const char* parent_name;
  std::uint32_t genre1;  // indexes into genre_names
  std::uint32_t genre2;
};

// Slot 0 is "Not found in Database"; slots 1.. ascend strictly by crc32.
extern rom_db_entry rom_db[rom_db_count];
// Slot 0 is all zeros; slots 1.. ascend by bad_crc32.
extern const trash_db_entry trash_db[trash_db_count];
// Slot 0 is {"", 97, 60}; slots 1.. ascend by parent_name in byte order.
extern const genre_db_entry genre_db[genre_db_count];

constexpr std::uint32_t genre_name_count = 106;
extern const char* const genre_names[genre_name_count];
// Empty text where a maker code has no name.
extern const char* const licensee_names[licensee_slot_count];
extern const char* const interleave_names[9];

// Keys of the three records whose 8.3 name carries its own extension.
constexpr std::uint32_t sufami_bios_crc = 0x9B4CA911u;
constexpr std::uint32_t same_game_crc = 0x133E1C5Bu;
constexpr std::uint32_t g_next_crc = 0x845E420Du;

// Slot of the record with this key, 0 when there is none.
std::uint32_t db_find_crc(std::uint32_t crc);
// Slot of the genre row of this parent name (byte for byte), 0 when none.
std::uint32_t genre_find(const char* name);
// Number of genre_db slots, slot 0 included.
std::uint32_t genre_count();
const char* genre1_name(std::uint32_t slot);
const char* genre2_name(std::uint32_t slot);

// "???" for codes without a text.
std::string port_name(std::uint8_t code);
std::string country_name(std::uint8_t code);

// Publisher named by the maker code of the internal header at
// image + header_offset (header_offset at least 0x10). Either a table text
// or a "? - Code: XY" text in a static area that the next call overwrites.
const char* company_name(const unsigned char* image, std::uint32_t header_offset);

// Appends " (U)" style country letters and " (R1.1)" style revision to the
// text in buffer; the caller leaves room for 16 more bytes.
void append_country_revision(char* buffer, std::uint8_t country, std::uint8_t revision);

// "(R1.1) " with a trailing blank, or "" for 0 or a nibble above 9. Static
// area, overwritten by the next call.
const char* revision_text(std::uint8_t revision);
