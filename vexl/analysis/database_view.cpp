/*
 * Packs the compiled-in record, trash and genre tables and their counts into one view.
 */
#include "vexl/analysis/database_view.h"

database_view builtin_database() {
  return database_view{rom_db, rom_db_count, trash_db, trash_db_count, genre_db, genre_db_count};
}
