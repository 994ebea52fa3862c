/*
 * Looks up the compiled-in database tables and turns their codes into text. The binary searches
 * cover slots 1 and up only, so a result of 0 means no match. The slot accessors also fall back to
 * slot 0 when given a slot that is out of range. Country, port, revision and publisher codes map
 * to text, with a fallback text for codes no table covers. company_name and revision_text return
 * static buffers that the next call overwrites.
 */
#include "vexl/analysis/rom_database.h"

#include <cstdio>
#include <cstring>

#include "vexl/analysis/database_search.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/digest/hex_text.h"

// Indexed by genre_db's genre1 and genre2 values, so reordering or inserting names changes every
// genre the report shows.
const char* const genre_names[genre_name_count] = {
    "360", "Action", "Adventure", "Aim Matching", "Arcade", "Arranging", "Art", "BIOS",
    "Back View", "Baseball", "Basketball", "Battle", "Biking", "Board Game", "Boat",
    "Bomberman", "Bowling", "Boxing", "Brawler", "Card", "Card Game", "Casino", "Chess",
    "Clue", "Cricket", "Dodgeball", "Education", "FPS", "Fighting", "Fire Fighting",
    "First Person", "Fishing", "Fleet", "Flight", "Football", "Formula", "Futuristic",
    "Gambling", "Game Show", "Golf", "Hack and Slay", "Hack n Slay", "Hand To Hand", "Hockey",
    "Horizontal Scrolling", "Horse", "Igo", "Isometric", "Jigsaw", "Life Simulation", "Logic",
    "Magazine", "Mahjong", "Management", "Martial Arts", "Matching", "Mech", "Misc",
    "Monopoly", "NEEDNAME", "None", "Off Road", "Other", "Pachinko", "Pinball", "Pirate",
    "Plane", "Platform", "Platform Adventure", "Pool", "Puzzle", "Quiz", "RPG", "Racing",
    "Real Time", "Ressource", "Rugby", "Semi-Action", "Shanghai", "Shooter", "Shougi",
    "Side Scrolling", "Simulation", "Soccer", "Solitaire", "Space Combat", "Sports",
    "Strategy", "Street", "Sumo", "Tank", "Target", "Tennis", "Test Cartridge", "Text",
    "Track and Field", "Turn Based", "Unknown", "Uno", "Vehicle", "Vertical Scrolling",
    "Virtual", "Volleyball", "Weapons Based", "Winter", "Wrestling",
};

// Indexed by interleave_kind. The report shows an empty text for 9 or more.
const char* const interleave_names[9] = {
    "None",          "Game Doctor / UFO",      "Game Doctor 24",
    "GD Deinterleaved", "Super FX",            "Swapped",
    "EHi Interleave", "EHi Interleave+Swap",   "Stupid LoROM to Hi",
};

namespace {

const char* const port_texts[13] = {
    "Gamepad",          "Mouse",           "Mouse/Gamepad",
    "Super Scope",      "S. Scope/Gamepad", "Konami's Justifier",
    "The Multitap",     "Mouse/S. Scope/Gamepad", "Mouse/Multitap",
    "Lasabirdie",       "Barcode Battler", "Miracle Piano Keyboard",
    "Pachinko",
};

struct country_row {
  const char* name;
  const char* letters;
};

// The index is the database country code 0..18. Code 255 is handled separately as unknown.
const country_row countries[19] = {
    {"Japan", "J"},        {"USA", "U"},          {"Europe", "E"},
    {"Sweden", "Sw"},      {"Finland", "Fn"},     {"Denmark", "D"},
    {"France", "Fr"},      {"The Netherlands", "NL"}, {"Spain", "Sp"},
    {"Germany", "G"},      {"Italy", "It"},       {"China", "Ch"},
    {"Indonesia", "In"},   {"South Korea", "SK"}, {"Japan & USA", "J,U"},
    {"Canada", "Ca"},      {"Australia", "Aus"},  {"Brazil", "B"},
    {"Japan, USA, Europe", "J,U,E"},
};

constexpr std::uint8_t unknown_country = 255;

// Gives -1 for anything else, so company_name checks is_alnum before using the result.
int base36_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// Upper-cases ASCII letters only. Every other byte passes through unchanged.
unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A revision shows as R<major>.<minor> only when both nibbles are decimal digits.
bool shows_revision(std::uint8_t revision) {
  // For example, 0x21 shows as R3.1 because the major number is the high nibble plus one. 0x1A is
  // rejected because its low nibble is 10.
  return revision != 0 && (revision >> 4) <= 9 && (revision & 0x0F) <= 9;
}

}  // namespace

// Searches slots 1..count-1 and needs crc32 to rise strictly there. A table with fewer than two
// slots holds only the not-found slot. If crc is below slot 1's key, hi drops to 0 below lo=1 and
// the search ends with 0.
std::uint32_t find_crc_in(const rom_db_entry* table, std::uint32_t count, std::uint32_t crc) {
  if (count < 2) return 0;
  std::uint32_t lo = 1, hi = count - 1;
  while (lo <= hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (table[mid].crc32 == crc) return mid;
    if (crc < table[mid].crc32)
      hi = mid - 1;  // mid >= 1, so hi never wraps below 0
    else
      lo = mid + 1;
  }
  return 0;
}

// A null name or an empty table gives 0. The rows must be sorted in the same unsigned byte order
// that strcmp uses, or matches are missed.
std::uint32_t find_genre_in(const genre_db_entry* table, std::uint32_t count, const char* name) {
  if (name == nullptr || count < 2) return 0;
  std::uint32_t lo = 1, hi = count - 1;
  while (lo <= hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    int order = std::strcmp(name, table[mid].parent_name);  // compares bytes as unsigned
    if (order == 0) return mid;
    if (order < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return 0;
}

std::uint32_t db_find_crc(std::uint32_t crc) { return find_crc_in(rom_db, rom_db_count, crc); }

std::uint32_t genre_find(const char* name) { return find_genre_in(genre_db, genre_db_count, name); }

std::uint32_t genre_count() { return genre_db_count; }

const char* genre1_name(std::uint32_t slot) {
  // An out-of-range slot reads the not-found row instead of running past the table.
  if (slot >= genre_db_count) slot = 0;
  return genre_names[genre_db[slot].genre1];
}

const char* genre2_name(std::uint32_t slot) {
  if (slot >= genre_db_count) slot = 0;
  return genre_names[genre_db[slot].genre2];
}

std::string port_name(std::uint8_t code) {
  // The bound comes from the array's own length, so adding a port text extends the valid codes.
  return code < sizeof port_texts / sizeof port_texts[0] ? port_texts[code] : "???";
}

std::string country_name(std::uint8_t code) {
  if (code < 19) return countries[code].name;
  if (code == unknown_country) return "Unknown";
  return "???";
}

// A plain maker byte reads its two hex digits as base-36 digits: 0x1A gives index 1*36+10=46 and
// the text "1A". The extended code uses the two bytes 16 and 15 before the header, hence
// header_offset of at least 0x10. These are upper-cased so "0a" and "0A" both give 10. Any
// non-alphanumeric byte forces index 0.
const char* company_name(const unsigned char* image, std::uint32_t header_offset) {
  static char unknown_text[16];
  const unsigned char* header = image + header_offset;
  unsigned char maker = header[internal_header::licensee];
  unsigned char first, second;
  std::uint32_t index;
  if (maker != internal_header::extended_licensee) {
    index = (maker >> 4) * 36u + (maker & 0x0Fu);
    first = static_cast<unsigned char>(hex_digit(maker >> 4));
    second = static_cast<unsigned char>(hex_digit(maker));
  } else {
    first = upper(header[-0x10]);
    second = upper(header[-0x0F]);
    if (!is_alnum(header[-0x10]) || !is_alnum(header[-0x0F]))
      index = 0;  // "Unlicensed"
    else
      index = static_cast<std::uint32_t>(base36_digit(first) * 36 + base36_digit(second));
  }
  // Out-of-range indexes and slots with an empty name fall through to the code text.
  if (index < licensee_slot_count && licensee_names[index][0] != '\0') return licensee_names[index];
  // The text uses the bytes as upper-cased even when the index was forced to 0. It is bounded by
  // the 16-byte buffer.
  std::snprintf(unknown_text, sizeof unknown_text, "? - Code: %c%c", first, second);
  return unknown_text;
}

void append_country_revision(char* buffer, std::uint8_t country, std::uint8_t revision) {
  char* end = buffer + std::strlen(buffer);
  // Unknown (255) and other codes above 18 add no letters.
  if (country < 19) end += std::sprintf(end, " (%s)", countries[country].letters);
  // Uses the same rule and numbering as revision_text, with a leading blank instead of a trailing
  // one.
  if (shows_revision(revision)) end += std::sprintf(end, " (R%d.%d)", (revision >> 4) + 1, revision & 0x0F);
  *end = '\0';
}

const char* revision_text(std::uint8_t revision) {
  static char text[16];
  if (shows_revision(revision))
    std::snprintf(text, sizeof text, "(R%d.%d) ", (revision >> 4) + 1, revision & 0x0F);
  else
    text[0] = '\0';
  return text;
}
