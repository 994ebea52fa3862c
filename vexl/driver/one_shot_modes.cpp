/*
 * Runs the modes that replace a batch run. Argument 1 is compared with each mode name in turn. The
 * first match runs its listing, comparison or check and returns an exit status; no match returns
 * nothing, so the caller goes on. The modes are split into two dispatchers, one run before the
 * interrupt guard is armed and one after. The three file-comparison modes share one helper.
 */
#include "vexl/driver/one_shot_modes.h"

#include <cstring>
#include <iostream>

#include "vexl/analysis/database_checks.h"
#include "vexl/analysis/database_listings.h"
#include "vexl/analysis/fix_table.h"
#include "vexl/analysis/rom_compare.h"
#include "vexl/analysis/test_set.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/merge_mode.h"
#include "vexl/driver/version.h"

namespace {

// -fc, -fcc and -fcplain: argument 2 is the bad file, argument 3 the good one.
int run_compare(int argc, char* argv[], std::ostream& out) {
  // -fcc asks for code output. normalise is false only for -fcplain, so -fc and -fcc both
  // normalise.
  const bool code = std::strcmp(argv[1], "-fcc") == 0;
  const bool normalise = std::strcmp(argv[1], "-fcplain") != 0;
  // Both file names are needed. The help text shown depends on whether code output was asked for,
  // and the run ends with exit_missing_names.
  if (argc < 4) {
    if (code)
      out << "Please enter the names of two ROM files, bad one first, on the command line.\n"
             "Code will be outputted to convert the bad ROM to the good ROM. This can be\n"
             "sent to the VEXL developers.\n";
    else
      out << "Please enter the names of two files to compare on the command line.\n";
    return exit_missing_names;
  }
  // A zero from the comparison gives exit_ok; any other value gives exit_output_failed.
  return compare_and_print_fix(argv[2], argv[3], normalise, code, out) == 0 ? exit_ok : exit_output_failed;
}

}  // namespace

void write_credits(std::ostream& out) {
  out << "\n\n" << title_line() << "\n\n";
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
    // Arguments 2 and 3 are optional; a missing one is passed as nullptr.
    list_region(out, argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr);
    return exit_ok;
  }
  if (std::strcmp(mode, "-fc") == 0 || std::strcmp(mode, "-fcc") == 0 || std::strcmp(mode, "-fcplain") == 0)
    return run_compare(argc, argv, out);
  if (std::strcmp(mode, "-dbcheck") == 0) {
    run_database_checks(out);  // the checks report; the status is 0 either way
    return exit_ok;
  }
  return std::nullopt;
}

std::optional<int> run_guarded_one_shot(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
  // -merge writes to std::cout and -genset reports on std::cerr; neither uses a caller-given
  // stream.
  if (std::strcmp(argv[1], "-merge") == 0) return run_merge_mode(argc, argv, std::cout);
  if (std::strcmp(argv[1], "-genset") == 0) {
    return generate_test_set(std::cerr) == 0 ? exit_ok : exit_output_failed;
  }
  return std::nullopt;
}
