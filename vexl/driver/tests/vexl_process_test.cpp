// The real vexl program, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Holds the value run_shell returns for the whole command line, plus the program's standard output
// and standard error read back byte for byte.
struct run_result {
  int status;
  std::string out, err;
};

// Runs the program once and captures both of its output streams. The quoted program path is
// followed by `arguments` pasted unquoted, so the shell splits them into words. An empty string
// therefore runs the program with no arguments at all.
run_result run_vexl(const std::string& arguments) {
  vexl_test::temp_dir dir;
  // Each stream goes to its own file in a fresh scratch folder, so the two never interleave.
  // Standard input is /dev/null, so any read the program makes sees end of file at once and the
  // run cannot wait on a prompt.
  const int status = vexl_test::run_shell(vexl_test::shell_quote(VEXL_PROGRAM) + " " + arguments + " >" +
                                          dir.file("out") + " 2>" + dir.file("err") + " </dev/null");
  // Both files are read only after run_shell has returned, while `dir` is still in scope.
  const auto out = vexl_test::read_file(dir.file("out")), err = vexl_test::read_file(dir.file("err"));
  return {status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

// Standard error must match this text exactly in each of these tests, either as a whole or as a
// prefix, including the blank line that ends it.
const char* const banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";

// The raw string keeps every quote, space and line break, because the tests compare standard
// output with it whole. The line after the -region entry holds a single space, and the program's
// help must print it too.
const char* const help = R"(Usage: vexl [[-credits | -control | -fixable | -verified |
              -region <1> <2> | -fc <rom 1> <rom 2> | -merge <part 1>] |
             [-info | -info2 | -infohtml | -infoxml | -infocsv]
             [-list | -list2] [-loginfo] [-deint] [-fix] [-split]
             [-findover | -trim | -safetrim | -pad]
             [-remhead | -addhead | -addvexl | -addspec ]
             [-deldup | -rename | -ren83] [-renext] [-lowext] [-nospaces]
             [-sort <sort method(s)>] [-sortdir <dir>] [-saveren]
             [-savetype <type>] [-noext] [-64meg] [-modint] [[-hashes] |
              [-md5] [-ripemd] [-sha1] [-sha256] [-sha512] [-whirlp] [-tiger]]
             <rom1 rom2 ...>]

Wildcards such as * and ? are acceptable.

-list      Generates a list of all roms currently in the database in
           the file sneslist.txt, if you specify any ROMs after the
           -list option, those ROMs that are found in the database will
           be noted in that file.

-list2     Same as above, but also sorts the ROMs by the amount found.

-info      Shows the ROM's info. On by default, specify it with -list
           to do both.

-info2     Shows the ROM's info, with each field on a line by itself.

-infohtml  Like -info but with HTML formatting, great for webpages.

-infoxml   Like -info2, but with field names surrounding data.

-infocsv   Gives the same data as -info, but as a set of comma separated
           values for manipulation in a spreadsheet program etc. Use with
           -loginfo to create a .csv file.

-loginfo   Use this instead of -info to log output to vexllog.txt
           If used with -infohtml, outputs to vexllog.htm instead.

-fix       VEXL has the ability to fix certain hacked ROMs, see the
           readme for full details, and a list of supported ROMs.

-split     This will split ROMs contained in one file into several
           files. Compatible with things like the Sufami Turbo.

-findover  This will make VEXL report it thinks if it's a possibility
           that the ROM may be an overdump.

-trim      This will make VEXL trim ROMs it thinks are overdumps.
           Use this with caution, en masse usage is not suggested.
           Don't forget to backup before trying this.

-safetrim  This is somewhat safer than the above option. It will
           only trim a ROM if the trimmed ROM is in the database.

-pad       Pad a ROM from an in-between size up to a full size.
           Padding value is that of the last byte.

-deint     Deinterleave interleaved ROMs.

-remhead   Remove copier headers.

-addhead   Add a 512 byte header.

-addvexl   Add an VEXL header if possible.

-addspec   Add an VEXL header only to games with special controllers.

-r         Search sub directories as well.

-deldup    Delete duplicate ROMs if found.

-rename    Renames all ROMs to names generated from the database names
           if found. Also implies -deldup.

-ren83     Same as above, but uses 8.3 format.

-renext    Rename extensions to match, only if the file is being modified.

-lowext    Will make rename operations use lowercase extensions.

-nospaces  Replaces any spaces in a long file name with underscores, when
           used with any renaming option.

-sort      This will move every ROM scanned into a directory
           structure. Type in alone to see available options.
           Implies -rename and -deldup.

-sortdir   Type a new directory name after this to have it created for
           moving files there when using a sort option.

-saveren   Makes a batch file to convert your save states to the use
           the same style of file names as renamed ROMs.
           Implies -rename. See the readme for full details.

-savetype  Save each file in a specified format such as zip. Type this
           alone to see a list of available types you can choose from.
           Currently this only works in conjunction with an option that
           renames or moves the file.

-noext     Ignore the extension on the file, and instead uses file type
           detection to determine if and how a file is compressed.

-md5       Use this to calculate MD5 for display purposes and to match
           ROMs against it. Note, this can be slow.

-ripemd    Calculate and display RIPEMD hash (160 bit) when scanning ROMs.

-sha1      Calculate and display SHA-1 hash (160 bit) when scanning ROMs.

-sha256    Calculate and display SHA-2 hash using 32 bit words (256 bit)
           when scanning ROMs.

-sha512    Calculate and display SHA-2 hash using 64 bit words (512 bit)
           when scanning ROMs.

-whirlp    Calculate and display Whirlpool 2.0 hash (512 bit) when.
           scanning ROMs.

-tiger     Calculate and display Tiger hash (192 bit) when scanning ROMs.

-hashes    Use all the above listed hashes.

-64meg     Increase the maximum ROM size accepted to 64 megabits.
           Please note that this is an experimental option and some
           ROMs may be handled incorrectly. Enable only if you need it.

-modint    Modify the internal name in a ROM. BEWARE! Doing this to a
           ROM without an VEXL header will mean your changes are hard
           to reverse. Please backup before trying this.


    ---The following can't be used with any other options---


-control   Type this in alone to see which games use special controlls.

-region    Use this to see which Parent ROMs were dumped in one
           region, but not another.
 
-verified  Print out a list of ROMs that are verified.

-fc        Compare two ROM files on a byte level and output differences.

-merge     Merge a ROM split into multiple files into one file.

-fixable   Type this in to see the ROMs which this version can fix.

-credits   Type this in alone to see credits.


If you want to see this list page by page, use "vexl | more"

)";

// With no arguments, the banner goes to standard error and the full help text goes to standard
// output, with status 0.
TEST(VexlProgram, NoArgumentsPrintsBannerAndHelp) {
  const auto r = run_vexl("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
  EXPECT_EQ(r.out, help);
}

// The listing is compared whole, so both the order and the mixed case of the hex digits must come
// out unchanged. For example, 0x6810aa95 stays lower case beside 0xB2EDBF88.
TEST(VexlProgram, FixableListsTheRepairableDumpsAsStored) {
  const auto r = run_vexl("-fixable");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner);
  const std::string expected =
      "Roms fixable by this version of VEXL:\n"
      "Format: <Bad CRC>, <Game Name (reason)>\n"
      " 0xB2EDBF88 - Metal Combat: Falcon's Revenge hack\n"
      " 0x8745A442 - Tales of Phantasia hack\n"
      " 0xDC1BEB4D - ToP Interleaved+Swapped hack\n"
      " 0x1BF3DB9A - Honkakuha Igo Gosei FX hack\n"
      " 0x6810aa95 - Bazooka Blitzkrieg swapped sizes hack\n"
      " 0x8FC452A0 - Drift King Shutokou Battle 2\n"
      " 0x61E29C06 - The Tick region hack\n"
      " 0x1EF90F74 - Jikkyou Keiba Simulation Stable Star PAL hack\n"
      " 0x45417117 - Winter Gold FX company hack\n"
      " 0x4ab225b5 - So called Krusty's Super Fun House (E)\n"
      " 0x77fd806a - Donkey Kong Country 2 (E) v1.1 bad dump\n"
      " 0x340f23e5 - Donkey Kong Country 3 (U) copier hack\n"
      " 0xDAC1C838 - Silva Saga 2 (J) copier hack\n"
      " 0x1B3BC708 - Star Fox 2 older compile\n"
      " 0x1FB1CF76 - Star Fox 2 newer, but inaccurate header\n"
      " 0x4E5E8810 - Super Battletank U v1.1 - hacked name\n"
      " 0xC070DDF0 - Rockman & Forte - hacked company\n"
      " 0x40124F6E - Dennis (E) - region hack\n"
      " 0xDDAA7E6B - Dragon - The Bruce Lee Story - internal name, copier hack\n"
      " 0x199A8FA2 - Hebereke's Popoon - region hack\n"
      " 0x3F79EAD7 - Muhammad Ali Boxing - internal name hacked\n";
  // Adding, dropping or reordering one fixable entry means this expected text has to change with
  // it.
  EXPECT_EQ(r.out, expected);
}

// The labels are padded on the left so that all their colons fall in one column. The two leading
// newlines are part of the expected output.
TEST(VexlProgram, CreditsLineUpTheirColons) {
  const auto r = run_vexl("-credits");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\n\nQuarn's SNES ROM Tools v3.4\n\n"
            "         Main Coder(s): The vexl developers\n"
            "    Assistant Coder(s): The vexl developers\n"
            "  Database Verifier(s): The vexl developers\n"
            "\n"
            "Bug Testing and Advice: The vexl developers\n"
            "\n");
}

// Each case gives the arguments, the status the run must end with, and a prefix of standard
// output. A bad sort parameter or a missing -sortdir directory ends with status 4. Asking for the
// -savetype or -sort list ends with status 0.
TEST(VexlProgram, OptionErrorsAndHelpListsEndWithTheirStatus) {
  const struct {
    const char* arguments;
    int status;
    const char* out_start;
  } cases[] = {
      {"-sort region:foo x.smc", 4, "'foo' is not a valid sort parameter.\n"},
      {"-r -sortdir", 4, "You need to specify a directory after -sortdir.\n"},
      {"-savetype nonsense x.smc", 0, "After -savetype specify one of the following:\n\nuncompressed "},
      {"-sort", 0, "After -sort specify some of the following:\n\nregion "},
      {"-sort ::", 0, "After -sort specify some of the following:\n\nregion "},
  };
  // "-sort ::" names only empty methods between its colons, and it must show the same list as a
  // bare -sort.
  for (const auto& c : cases) {
    const auto r = run_vexl(c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    // rfind with a start of 0 can only match at position 0, so comparing its result with 0 tests
    // for a prefix.
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << c.arguments << ":\n" << r.out;
    EXPECT_EQ(r.err, banner) << c.arguments;
  }
  // With no path after the option, the error message is the whole of standard output and nothing
  // follows it.
  EXPECT_EQ(run_vexl("-sort region:foo").out, "'foo' is not a valid sort parameter.\n");
}

// The database listings and the self-check run as one-shot modes, status 0,
// and only as the first argument.
TEST(VexlProgram, DatabaseModesRunFromTheFirstArgument) {
  // An empty out_start matches any output. out_contains must appear somewhere in standard output,
  // so modes with long output are checked by one marker each.
  const struct {
    const char* arguments;
    const char* out_start;
    const char* out_contains;
  } cases[] = {
      {"-verified", "  --Verified Dumps--\n\n", "\nVerified "},
      {"-control", "", "\n"},
      {"-region", "-region prints out which Parent ROMs are in the database for\n", "Usage:\n"},
      {"-region 1", "-region prints out which Parent ROMs", "vexl -region [num1] [num2]"},
      {"-region 0 1", "Parent ROMs in region \"Japan\" but not in region \"USA\"\n", "----\n"},
      {"-dbcheck", "", "All checks passed.\n"},
  };
  for (const auto& c : cases) {
    // Each mode runs alone in its own process. Standard error must hold only the banner, so none
    // of these modes reports a file error.
    const auto r = run_vexl(c.arguments);
    EXPECT_EQ(r.status, 0) << c.arguments;
    // Only the first 400 characters are shown on failure, because these listings run long.
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << c.arguments << ":\n" << r.out.substr(0, 400);
    EXPECT_NE(r.out.find(c.out_contains), std::string::npos) << c.arguments;
    EXPECT_EQ(r.err, banner) << c.arguments;
  }
}

// "-foo" is no known option, so it becomes the first path. Each path that cannot be opened gets
// its own "Error opening" line on standard error, followed by a blank line and the run-time line.
TEST(VexlProgram, PathsReachTheBatch) {
  // The first argument that is no option starts the paths, "-foo" included.
  const auto r = run_vexl("-foo /nonexistent/x.smc");
  // The status stays 0 even though no file could be opened.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(std::string(banner) + "Error opening -foo\nError opening /nonexistent/x.smc\n\n Ran for ", 0), 0u)
      << r.err;
}

TEST(VexlProgram, TheRunTimeCountsFromTheStartOfTheRun) {
  // A start time never taken, or taken in other units, shows as years.
  const auto r = run_vexl("/nonexistent/x.smc");
  EXPECT_EQ(r.status, 0);
  // rfind finds the last run-time line. The leading newline ties the match to the start of a line.
  const std::size_t at = r.err.rfind("\n Ran for ");
  ASSERT_NE(at, std::string::npos) << r.err;
  // Each value starts at 99, so a field that sscanf leaves unset still fails the checks below,
  // whatever the count says.
  unsigned hours = 99, minutes = 99, seconds = 99;
  // The count must be 3: all three numbers have to be parsed for the line to match this exact
  // wording.
  EXPECT_EQ(std::sscanf(r.err.c_str() + at, "\n Ran for %u hours %u minutes %u seconds.\n", &hours, &minutes, &seconds), 3)
      << r.err;
  EXPECT_EQ(hours, 0u) << r.err;
  EXPECT_EQ(minutes, 0u) << r.err;
  // A run over one missing path is expected to finish well within a minute, so 0 hours, 0 minutes
  // and fewer than 60 seconds is the whole allowed range.
  EXPECT_LT(seconds, 60u) << r.err;
}

// The one-shot words act as modes only as the first argument. After "-r" each of them is taken as
// a path, reported as impossible to open, and standard output stays empty.
TEST(VexlProgram, OneShotWordsAfterAnOptionArePaths) {
  for (const char* word : {"-dbcheck", "-genset", "-credits"}) {
    const auto r = run_vexl(std::string("-r ") + word);
    EXPECT_EQ(r.status, 0) << word;
    EXPECT_EQ(r.out, "") << word;
    // find looks anywhere in standard error, because the banner and other lines surround the error
    // message.
    EXPECT_NE(r.err.find(std::string("Error opening ") + word + "\n"), std::string::npos) << r.err;
  }
}

}  // namespace
