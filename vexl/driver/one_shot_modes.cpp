#include "vexl/driver/one_shot_modes.h"

#include <cstring>

#include "vexl/analysis/database_checks.h"
#include "vexl/analysis/database_listings.h"
#include "vexl/analysis/fix_table.h"
#include "vexl/analysis/test_set.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/version.h"

void write_credits(std::ostream& out) {
  out << "\n\nQuarn's SNES ROM Tools v" << version_text << "\n\n";
  // Labels right-aligned so that the colons line up.
  out << "         Main Coder(s): The vexl developers\n"
         "    Assistant Coder(s): The vexl developers\n"
         "  Database Verifier(s): The vexl developers\n"
         "\n"
         "Bug Testing and Advice: The vexl developers\n"
      << std::endl;
}

std::optional<int> run_unguarded_one_shot(int argc, char* argv[], std::ostream& out) {
  if (argc < 2) return std::nullopt;
  const char* mode = argv[1];
  if (std::strcmp(mode, "-credits") == 0) {
    write_credits(out);
    return exit_ok;
  }
  if (std::strcmp(mode, "-verified") == 0) {
    list_verified(out);
    return exit_ok;
  }
  if (std::strcmp(mode, "-control") == 0) {
    out << list_special_controllers() << '\n';
    return exit_ok;
  }
  if (std::strcmp(mode, "-fixable") == 0) {
    write_fixable_list(out);
    return exit_ok;
  }
  if (std::strcmp(mode, "-region") == 0) {
    list_region(out, argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr);
    return exit_ok;
  }
  if (std::strcmp(mode, "-dbcheck") == 0) {
    run_database_checks(out);  // the checks report; the status is 0 either way
    return exit_ok;
  }
  return std::nullopt;
}

std::optional<int> run_guarded_one_shot(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
  if (std::strcmp(argv[1], "-genset") == 0) {
    generate_test_set();  // quiet even when it stops early
    return exit_ok;
  }
  return std::nullopt;
}
