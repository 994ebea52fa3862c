#include "vexl/driver/one_shot_modes.h"

#include <cstring>

#include "vexl/analysis/database_checks.h"
#include "vexl/analysis/database_listings.h"
#include "vexl/analysis/rom_compare.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/version.h"

namespace {

// The fixable dumps as the list shows them, letter case as stored.
const char* const fixable_lines[] = {
    " 0xB2EDBF88 - Metal Combat: Falcon's Revenge hack",
    " 0x8745A442 - Tales of Phantasia hack",
    " 0xDC1BEB4D - ToP Interleaved+Swapped hack",
    " 0x1BF3DB9A - Honkakuha Igo Gosei FX hack",
    " 0x6810aa95 - Bazooka Blitzkrieg swapped sizes hack",
    " 0x8FC452A0 - Drift King Shutokou Battle 2",
    " 0x61E29C06 - The Tick region hack",
    " 0x1EF90F74 - Jikkyou Keiba Simulation Stable Star PAL hack",
    " 0x45417117 - Winter Gold FX company hack",
    " 0x4ab225b5 - So called Krusty's Super Fun House (E)",
    " 0x77fd806a - Donkey Kong Country 2 (E) v1.1 bad dump",
    " 0x340f23e5 - Donkey Kong Country 3 (U) copier hack",
    " 0xDAC1C838 - Silva Saga 2 (J) copier hack",
    " 0x1B3BC708 - Star Fox 2 older compile",
    " 0x1FB1CF76 - Star Fox 2 newer, but inaccurate header",
    " 0x4E5E8810 - Super Battletank U v1.1 - hacked name",
    " 0xC070DDF0 - Rockman & Forte - hacked company",
    " 0x40124F6E - Dennis (E) - region hack",
    " 0xDDAA7E6B - Dragon - The Bruce Lee Story - internal name, copier hack",
    " 0x199A8FA2 - Hebereke's Popoon - region hack",
    " 0x3F79EAD7 - Muhammad Ali Boxing - internal name hacked",
};

// -fc, -fcc and -fcplain: argument 2 is the bad file, argument 3 the good one.
int run_compare(int argc, char* argv[], std::ostream& out) {
  const bool code = std::strcmp(argv[1], "-fcc") == 0;
  const bool normalise = std::strcmp(argv[1], "-fcplain") != 0;
  if (argc < 4) {
    if (code)
      out << "Please enter the names of two ROM files, bad one first, on the command line.\n"
             "Code will be outputted to convert the bad ROM to the good ROM. This can be\n"
             "sent to the VEXL developers.\n";
    else
      out << "Please enter the names of two files to compare on the command line.\n";
    return exit_missing_names;
  }
  return compare_and_print_fix(argv[2], argv[3], normalise, code, out) == 0 ? exit_ok : exit_output_failed;
}

}  // namespace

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

void write_fixable_list(std::ostream& out) {
  out << "Roms fixable by this version of VEXL:\n"
         "Format: <Bad CRC>, <Game Name (reason)>\n";
  for (const char* line : fixable_lines) out << line << '\n';
  out.flush();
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
  if (std::strcmp(mode, "-fc") == 0 || std::strcmp(mode, "-fcc") == 0 || std::strcmp(mode, "-fcplain") == 0)
    return run_compare(argc, argv, out);
  if (std::strcmp(mode, "-dbcheck") == 0) {
    run_database_checks(out);  // the checks report; the status is 0 either way
    return exit_ok;
  }
  return std::nullopt;
}
