#include "vexl/analysis/database_listings.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Slots 1.. of the view's records, sorted by the given order.
std::vector<const rom_db_entry*> sorted_records(const database_view& db,
                                                bool (*less)(const rom_db_entry&, const rom_db_entry&)) {
  std::vector<const rom_db_entry*> records;
  // Slot 0 is left out. The records stay in the table and only the pointers are sorted.
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot) records.push_back(&db.roms[slot]);
  std::sort(records.begin(), records.end(),
            [less](const rom_db_entry* a, const rom_db_entry* b) { return less(*a, *b); });
  return records;
}

void write_record_line(std::ostream& out, const rom_db_entry& r) {
  // Writes no line break at the end; each caller finishes the line.
  out << r.parent_name << ": " << r.full_name << " (" << country_name(r.country) << ") "
      << revision_text(r.revision);
}

// A -region argument: decimal digits only (empty reads as 0) naming a
// country code. Numbers above 255 name none: they are refused rather than
// cut to 8 bits.
bool read_region(const char* text, std::uint32_t& code) {
  if (text == nullptr) return false;
  std::uint32_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    // The limit is checked after every digit, so value never goes above 2559 and cannot overflow.
    // For example, "300" reads 3, 30, then 300 and is refused.
    if (value > 255) return false;
  }
  // An empty string reaches this point as 0 and is accepted only if code 0 has a name.
  if (country_name(static_cast<std::uint8_t>(value)) == "???") return false;
  code = value;
  return true;
}

}  // namespace

bool rom_db_less(const rom_db_entry& a, const rom_db_entry& b) {
  int order = std::strcmp(a.parent_name, b.parent_name);
  if (order != 0) return order < 0;
  order = std::strcmp(a.full_name, b.full_name);
  if (order != 0) return order < 0;
  if (a.country != b.country) return a.country < b.country;
  return a.revision < b.revision;
}

bool found_less(const rom_db_entry& a, const rom_db_entry& b) {
  if (a.found != b.found) return a.found < b.found;
  return rom_db_less(a, b);
}

void list_verified(std::ostream& out, const database_view& db) {
  out << "  --Verified Dumps--\n\n";
  std::uint32_t lines = 0;
  for (const rom_db_entry* r : sorted_records(db, rom_db_less)) {
    if (r->verified == 0) continue;
    write_record_line(out, *r);
    out << "\n";
    ++lines;
  }
  out << "\nVerified " << lines << "/" << db.rom_count << "\n";
}

void write_found_list(std::ostream& out, bool by_count, const database_view& db) {
  for (const rom_db_entry* r : sorted_records(db, by_count ? found_less : rom_db_less)) {
    write_record_line(out, *r);
    out << "Found: " << r->found << "\n";
  }
}

std::string list_regions() {
  std::string text;
  for (unsigned code = 0; code < 256; ++code) {
    std::string name = country_name(static_cast<std::uint8_t>(code));
    if (name != "???") text += std::to_string(code) + ": " + name + "\n";
  }
  return text;
}

std::string list_region_difference(std::uint32_t a, std::uint32_t b, const database_view& db) {
  std::set<std::string> in_a, in_b;  // std::string orders bytes as unsigned values
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot) {
    // When a equals b, each matching record adds its parent to both sets, which leaves the
    // difference empty.
    if (db.roms[slot].country == a) in_a.insert(db.roms[slot].parent_name);
    if (db.roms[slot].country == b) in_b.insert(db.roms[slot].parent_name);
  }
  std::string text;
  // Example: parent X has records in countries 1 and 2, and parent Y only in 1. With a=1 and b=2
  // the result is just Y.
  for (const std::string& name : in_a)
    if (in_b.count(name) == 0) text += name + "\n";
  return text;
}

void list_region(std::ostream& out, const char* first, const char* second, const database_view& db) {
  std::uint32_t a = 0, b = 0;
  // Both arguments must parse; a null or unnamed one shows the usage text instead.
  if (read_region(first, a) && read_region(second, b)) {
    out << "Parent ROMs in region \"" << country_name(static_cast<std::uint8_t>(a))
        << "\" but not in region \"" << country_name(static_cast<std::uint8_t>(b)) << "\"\n"
        << std::string(72, '-') << "\n"
        << list_region_difference(a, b, db) << "\n";
    return;
  }
  out << "-region prints out which Parent ROMs are in the database for\n"
      << "        region 1 but not region 2.\n"
      << "\n"
      << "Usage:\n"
      << "            vexl -region [num1] [num2]\n"
      << "\n"
      << "The following region numbers are available:\n"
      << "\n"
      << list_regions() << "\n";
}

std::string list_special_controllers(const database_view& db) {
  std::vector<std::string> entries[256];
  std::set<std::string> parents[256];
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot) {
    const rom_db_entry& r = db.roms[slot];
    // parents[code] keeps the first record of each parent per code, so later records of that
    // parent add no entry. When port2 equals port1, the port 1 entry reads "Port 1 & 2", and the
    // port 2 insert fails on the same set, so no separate Port 2 line is added.
    if (r.port1 != 0 && parents[r.port1].insert(r.parent_name).second)
      entries[r.port1].push_back(std::string(r.parent_name) + ": Port 1" + (r.port2 == r.port1 ? " & 2" : ""));
    if (r.port2 != 0 && parents[r.port2].insert(r.parent_name).second)
      entries[r.port2].push_back(std::string(r.parent_name) + ": Port 2");
  }
  std::string text;
  // Code 0 means no special controller and gets no section. Entries are sorted only here, at
  // output.
  for (unsigned code = 1; code < 256; ++code) {
    if (entries[code].empty()) continue;
    std::sort(entries[code].begin(), entries[code].end());
    text += port_name(static_cast<std::uint8_t>(code)) + ":\n";
    for (const std::string& entry : entries[code]) text += entry + "\n";
    text += "\n";
  }
  return text;
}
