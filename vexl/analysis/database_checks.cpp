/*
 * Runs the database self-checks over a database_view. Each find/check function scans slots from 1
 * upward and returns the first offending slot, and run_database_checks calls them in a fixed
 * order, printing a pass or fail line for each. Every check runs even after an earlier one fails,
 * except the genre-extras check, which ends the run. The two list functions print every offender,
 * where the checks stop at the first.
 */
#include "vexl/analysis/database_checks.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "vexl/analysis/database_search.h"
#include "vexl/digest/hex_text.h"

namespace {

// CRC-32 values whose short name may be longer than eight characters.
bool has_own_extension(std::uint32_t crc) {
  return crc == sufami_bios_crc || crc == same_game_crc || crc == g_next_crc;
}

// Collects every record's parent name from slot 1 onward, so the genre-extras checks can test
// membership without searching for each row.
std::unordered_set<std::string> parent_names(const database_view& db) {
  std::unordered_set<std::string> names;
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot) names.insert(db.roms[slot].parent_name);
  return names;
}

const char* const failed_text = "One or more tests failed. Please contact the developers.\n";

}  // namespace

std::uint32_t find_missing_short_name(const database_view& db) {
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot)
    if (db.roms[slot].short_name[0] == '\0') return slot;
  return 0;
}

std::uint32_t find_duplicate_short_name(const database_view& db) {
  // The first slot whose name comes again later: remember each name's last slot.
  std::unordered_map<std::string, std::uint32_t> last_slot;
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot)
    if (db.roms[slot].short_name[0] != '\0') last_slot[db.roms[slot].short_name] = slot;
  // Example: names A, B, A in slots 1 to 3 give last slots A=3 and B=2, so slot 1 sees 3 > 1 and
  // is returned. Records with an empty name are skipped in both passes and never count as
  // duplicates. The first pass stored every non-empty name, so this lookup never adds a key.
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot) {
    if (db.roms[slot].short_name[0] == '\0') continue;
    if (last_slot[db.roms[slot].short_name] > slot) return slot;
  }
  return 0;
}

std::uint32_t find_long_short_name(const database_view& db) {
  // A name of nine or more characters fails unless its CRC-32 is one of the exempt ones.
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot)
    if (std::strlen(db.roms[slot].short_name) > 8 && !has_own_extension(db.roms[slot].crc32)) return slot;
  return 0;
}

std::uint32_t check_db_order(const database_view& db) {
  // Slot 1 is compared against slot 0 as well. Equal neighbours pass, so only a strict descent is
  // reported.
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot)
    if (db.roms[slot].crc32 < db.roms[slot - 1].crc32) return slot;
  return 0;
}

std::uint32_t check_trash_order(const database_view& db) {
  for (std::uint32_t slot = 1; slot < db.trash_count; ++slot)
    if (db.trash[slot].bad_crc32 < db.trash[slot - 1].bad_crc32) return slot;
  return 0;
}

std::uint32_t check_trash_alternatives(const database_view& db) {
  for (std::uint32_t slot = 1; slot < db.trash_count; ++slot)
    if (find_crc_in(db.roms, db.rom_count, db.trash[slot].good_crc32) == 0) return slot;
  return 0;
}

std::uint32_t find_game_without_genre(const database_view& db) {
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot)
    if (find_genre_in(db.genres, db.genre_count, db.roms[slot].parent_name) == 0) return slot;
  return 0;
}

std::uint32_t find_extra_genre_entry(const database_view& db) {
  std::unordered_set<std::string> used = parent_names(db);
  for (std::uint32_t slot = 1; slot < db.genre_count; ++slot)
    if (used.count(db.genres[slot].parent_name) == 0) return slot;
  return 0;
}

void list_games_without_genre(std::ostream& out, const database_view& db) {
  for (std::uint32_t slot = 1; slot < db.rom_count; ++slot)
    if (find_genre_in(db.genres, db.genre_count, db.roms[slot].parent_name) == 0)
      out << db.roms[slot].parent_name << "\n";
}

void list_extra_genre_entries(std::ostream& out, const database_view& db) {
  out << "Games which are extra in the Genre DB:\n\n";
  std::unordered_set<std::string> used = parent_names(db);
  for (std::uint32_t slot = 1; slot < db.genre_count; ++slot)
    if (used.count(db.genres[slot].parent_name) == 0) out << db.genres[slot].parent_name << "\n";
}

bool run_database_checks(std::ostream& out, const database_view& db) {
  bool ok = true;
  std::uint32_t s;

  // Each of these checks prints a failure line naming only the first offending slot, then clears
  // ok and carries on to the next check.
  if ((s = find_missing_short_name(db)) != 0) {
    out << hex_text_32(db.roms[s].crc32, 8) << " has no 8.3 filename.\n";
    ok = false;
  } else {
    out << "All games have 8.3 filenames.\n";
  }

  if ((s = find_duplicate_short_name(db)) != 0) {
    out << hex_text_32(db.roms[s].crc32, 8) << " contains a duplicate 8.3 name.\n";
    ok = false;
  } else {
    out << "No 8.3 filename dupes found.\n";
  }

  if ((s = find_long_short_name(db)) != 0) {
    out << db.roms[s].short_name << " is too long.\n";
    ok = false;
  } else {
    out << "All 8.3 filenames have valid length.\n";
  }

  if ((s = check_db_order(db)) != 0) {
    out << hex_text_32(db.roms[s].crc32, 8) << " is in the wrong place in the DB.\n";
    ok = false;
  } else {
    out << "DB order is correct.\n";
  }

  if ((s = check_trash_order(db)) != 0) {
    out << hex_text_32(db.trash[s].bad_crc32, 8) << " is in the wrong place in the trash DB.\n";
    ok = false;
  } else {
    out << "Trash DB order is correct.\n";
  }

  if ((s = check_trash_alternatives(db)) != 0) {
    out << "Alternative hash 0x" << hex_text_32(db.trash[s].good_crc32, 8) << ", listed for trash game "
        << hex_text_32(db.trash[s].bad_crc32, 8) << " does not appear in the main DB.\n";
    ok = false;
  } else {
    out << "All games in Trash DB have corresponding alternative.\n";
  }

  // This only tests whether at least one genre is missing; the listing then prints every such
  // record.
  if (find_game_without_genre(db) != 0) {
    out << "Printing games missing from the Genre Database now..\n";
    list_games_without_genre(out, db);
    ok = false;
  } else {
    out << "All games in the DB have a genre.\n";
  }

  // A failure here prints the extras and the failure text and returns at once, skipping the
  // closing lines.
  if (find_extra_genre_entry(db) != 0) {
    list_extra_genre_entries(out, db);
    out << failed_text;
    return false;
  }
  out << "There are no extras in the Genre list.\n";
  // Reached only when no genre row is extra, so the verdict rests on the earlier checks alone.
  out << (ok ? "All checks passed.\n" : failed_text);
  return ok;
}
