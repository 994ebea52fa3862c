/*
 * Writes the usage text: a synopsis, then each batch option and each one-shot option as its name
 * padded to an eleven-column field followed by its lines. It also writes the help lists for
 * -savetype and -sort, taken from their shared tables. Entries are fixed tables walked in order,
 * so the printed order is the table order. Every writer takes the stream it writes on.
 */
#include "vexl/driver/help_text.h"

#include <string>

#include "vexl/driver/save_types.h"
#include "vexl/driver/sort_keys.h"
#include "vexl/driver/version.h"

namespace {

// One option of the help: its name and up to four lines of text.
struct help_entry {
  // The option as typed, at most name_field (11) characters long, the width write_entry pads it
  // to.
  const char* option;
  // Text lines in order; lines[0] is set in every entry, and slots left out of an initialiser are
  // null, which ends the entry.
  const char* lines[4];
};

// Printed line by line before everything else; continuation lines are indented to sit under the
// option list.
const char* const synopsis[] = {
    "Usage: vexl [[-credits | -control | -fixable | -verified |",
    "              -region <1> <2> | -fc <rom 1> <rom 2> | -merge <part 1>] |",
    "             [-info | -info2 | -infohtml | -infoxml | -infocsv]",
    "             [-list | -list2] [-loginfo] [-deint] [-fix] [-split]",
    "             [-findover | -trim | -safetrim | -pad]",
    "             [-remhead | -addhead | -addvexl | -addspec ]",
    "             [-deldup | -rename | -ren83] [-renext] [-lowext] [-nospaces]",
    "             [-sort <sort method(s)>] [-sortdir <dir>] [-saveren]",
    "             [-savetype <type>] [-noext] [-64meg] [-modint] [[-hashes] |",
    "              [-md5] [-ripemd] [-sha1] [-sha256] [-sha512] [-whirlp] [-tiger]]",
    "             <rom1 rom2 ...>]",
};

// Options that combine in one batch run, printed in this order between the synopsis and the
// one-shot heading.
const help_entry batch_entries[] = {
    {"-list",
     {"Generates a list of all roms currently in the database in",
      "the file sneslist.txt, if you specify any ROMs after the",
      "-list option, those ROMs that are found in the database will", "be noted in that file."}},
    {"-list2", {"Same as above, but also sorts the ROMs by the amount found."}},
    {"-info", {"Shows the ROM's info. On by default, specify it with -list", "to do both."}},
    {"-info2", {"Shows the ROM's info, with each field on a line by itself."}},
    {"-infohtml", {"Like -info but with HTML formatting, great for webpages."}},
    {"-infoxml", {"Like -info2, but with field names surrounding data."}},
    {"-infocsv",
     {"Gives the same data as -info, but as a set of comma separated",
      "values for manipulation in a spreadsheet program etc. Use with", "-loginfo to create a .csv file."}},
    {"-loginfo",
     {"Use this instead of -info to log output to vexllog.txt",
      "If used with -infohtml, outputs to vexllog.htm instead."}},
    {"-fix",
     {"VEXL has the ability to fix certain hacked ROMs, see the",
      "readme for full details, and a list of supported ROMs."}},
    {"-split",
     {"This will split ROMs contained in one file into several",
      "files. Compatible with things like the Sufami Turbo."}},
    {"-findover",
     {"This will make VEXL report it thinks if it's a possibility", "that the ROM may be an overdump."}},
    {"-trim",
     {"This will make VEXL trim ROMs it thinks are overdumps.",
      "Use this with caution, en masse usage is not suggested.", "Don't forget to backup before trying this."}},
    {"-safetrim",
     {"This is somewhat safer than the above option. It will",
      "only trim a ROM if the trimmed ROM is in the database."}},
    {"-pad", {"Pad a ROM from an in-between size up to a full size.", "Padding value is that of the last byte."}},
    {"-deint", {"Deinterleave interleaved ROMs."}},
    {"-remhead", {"Remove copier headers."}},
    {"-addhead", {"Add a 512 byte header."}},
    {"-addvexl", {"Add an VEXL header if possible."}},
    {"-addspec", {"Add an VEXL header only to games with special controllers."}},
    {"-r", {"Search sub directories as well."}},
    {"-deldup", {"Delete duplicate ROMs if found."}},
    {"-rename",
     {"Renames all ROMs to names generated from the database names", "if found. Also implies -deldup."}},
    {"-ren83", {"Same as above, but uses 8.3 format."}},
    {"-renext", {"Rename extensions to match, only if the file is being modified."}},
    {"-lowext", {"Will make rename operations use lowercase extensions."}},
    {"-nospaces",
     {"Replaces any spaces in a long file name with underscores, when", "used with any renaming option."}},
    {"-sort",
     {"This will move every ROM scanned into a directory", "structure. Type in alone to see available options.",
      "Implies -rename and -deldup."}},
    {"-sortdir",
     {"Type a new directory name after this to have it created for",
      "moving files there when using a sort option."}},
    {"-saveren",
     {"Makes a batch file to convert your save states to the use",
      "the same style of file names as renamed ROMs.", "Implies -rename. See the readme for full details."}},
    {"-savetype",
     {"Save each file in a specified format such as zip. Type this",
      "alone to see a list of available types you can choose from.",
      "Currently this only works in conjunction with an option that", "renames or moves the file."}},
    {"-noext",
     {"Ignore the extension on the file, and instead uses file type",
      "detection to determine if and how a file is compressed."}},
    {"-md5",
     {"Use this to calculate MD5 for display purposes and to match",
      "ROMs against it. Note, this can be slow."}},
    {"-ripemd", {"Calculate and display RIPEMD hash (160 bit) when scanning ROMs."}},
    {"-sha1", {"Calculate and display SHA-1 hash (160 bit) when scanning ROMs."}},
    {"-sha256", {"Calculate and display SHA-2 hash using 32 bit words (256 bit)", "when scanning ROMs."}},
    {"-sha512", {"Calculate and display SHA-2 hash using 64 bit words (512 bit)", "when scanning ROMs."}},
    {"-whirlp", {"Calculate and display Whirlpool 2.0 hash (512 bit) when.", "scanning ROMs."}},
    {"-tiger", {"Calculate and display Tiger hash (192 bit) when scanning ROMs."}},
    {"-hashes", {"Use all the above listed hashes."}},
    {"-64meg",
     {"Increase the maximum ROM size accepted to 64 megabits.",
      "Please note that this is an experimental option and some",
      "ROMs may be handled incorrectly. Enable only if you need it."}},
    {"-modint",
     {"Modify the internal name in a ROM. BEWARE! Doing this to a",
      "ROM without an VEXL header will mean your changes are hard", "to reverse. Please backup before trying this."}},
};

// Modes that run alone, printed after the heading that says they take no other option.
const help_entry one_shot_entries[] = {
    {"-control", {"Type this in alone to see which games use special controlls."}},
    {"-region", {"Use this to see which Parent ROMs were dumped in one", "region, but not another."}},
    {"-verified", {"Print out a list of ROMs that are verified."}},
    {"-fc", {"Compare two ROM files on a byte level and output differences."}},
    {"-merge", {"Merge a ROM split into multiple files into one file."}},
    {"-fixable", {"Type this in to see the ROMs which this version can fix."}},
    {"-credits", {"Type this in alone to see credits."}},
};

// Width of the option column: for example -list (5 characters) is followed by 6 spaces, so every
// first line starts at column 12.
constexpr int name_field = 11;

void write_entry(std::ostream& out, const help_entry& entry) {
  // Copied to a std::string for its length and for the comparison with -region below.
  const std::string name = entry.option;
  out << name << std::string(name_field - name.size(), ' ') << entry.lines[0] << '\n';
  // Stops at the first null slot, so an entry of two lines prints two; no entry prints more than
  // four.
  for (int i = 1; i < 4 && entry.lines[i] != nullptr; ++i) {
    out << std::string(name_field, ' ') << entry.lines[i] << '\n';
    // The region entry's empty line holds one blank.
    if (i == 1 && name == "-region") out << ' ';
  }
  // An empty line separates each entry from the next.
  out << '\n';
}

}  // namespace

// Prints the version from version_text in the banner line, then an empty line, and flushes through
// std::endl.
void write_banner(std::ostream& out) {
  out << "VEXL v" << version_text << " - Quarn's SNES ROM Tools\n" << std::endl;
}

// Order: synopsis, wildcard note, batch entries, one-shot heading, one-shot entries, paging hint.
void write_help(std::ostream& out) {
  // Synopsis lines have no line end of their own; each gets one here.
  for (const char* line : synopsis) out << line << '\n';
  out << "\nWildcards such as * and ? are acceptable.\n\n";
  for (const auto& entry : batch_entries) write_entry(out, entry);
  // Separates the batch options from the modes that must run alone.
  out << "\n    ---The following can't be used with any other options---\n\n\n";
  for (const auto& entry : one_shot_entries) write_entry(out, entry);
  // std::endl flushes the stream after the closing paging hint.
  out << "\nIf you want to see this list page by page, use \"vexl | more\"\n" << std::endl;
}

void write_savetype_help(std::ostream& out) {
  out << "After -savetype specify one of the following:\n\n";
  // Writes each save type's help text in table order, with no separator added between entries.
  for (const auto& type : save_type_names) out << type.help;
  out << "\n" << std::endl;
}

void write_sort_help(std::ostream& out) {
  out << "After -sort specify some of the following:\n\n";
  // Same for the sort keys: help lines in sort_keys order, with nothing added between them.
  for (const auto& key : sort_keys) out << key.help_line;
  // Several keys are given joined by colons, as the example shows.
  out << "\nYou can specify more than one option by seperating with a :.\n"
      << "Example: -sort region:publish:type\n\n"
      << "Note: Your OS or File System may not support too many nested directories.\n"
      << std::endl;
}
