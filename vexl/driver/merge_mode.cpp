/*
 * Runs -merge: without a part name it prints usage and returns 3, otherwise it merges from argv[2]
 * and turns each merge outcome into a message and exit status.
 */
#include "vexl/driver/merge_mode.h"

#include <string>

#include "vexl/driver/exit_status.h"
#include "vexl/driver/merge_split_rom.h"

int run_merge_mode(int argc, char* argv[], std::ostream& out) {
  if (argc < 3) {
    out << "Please enter the name of the ROM you want to merge.\n"
           "The first file should end in .1 or .a\n"
           "Each additional file should end in the next character,\n"
           "for example if the previous file ended with .B, the next\n"
           "should end in .C"
        << std::endl;
    return exit_missing_names;
  }
  // The bad-name message quotes the argument as typed; the other messages use name, which by then
  // names the part that failed.
  const char* const given = argv[2];
  std::string name = given;  // the merge walks it through the part names
  switch (merge_split_rom(name)) {
    case merge_done:
      out << "Merge Completed." << std::endl;
      return exit_ok;
    case merge_bad_name:
      out << given << " is not a properly formated name for merging.\n"
          << "The filename should end in .1 or .a for merge to work correctly." << std::endl;
      return exit_unexpected;
    case merge_part_unreadable:
      // For parts game.1 and game.2 where game.2 cannot be read, this names game.2.
      out << name << " could not be opened." << std::endl;
      return exit_output_failed;
    case merge_part_too_large:
      out << name << " is too large to be part of a split ROM." << std::endl;
      return exit_unexpected;
    case merge_not_written:
      out << "The merged file could not be written." << std::endl;
      return exit_output_failed;
  }
  // Reached only for a result outside the cases above.
  return exit_unexpected;
}
