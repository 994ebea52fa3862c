// Whole batches through the real vexl program, on trees of synthetic
// images in temporary directories: the walk, standard input, the log and
// list files, write-back in every container, interrupts and exit statuses.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/tests/program_files.h"
#include "vexl/driver/tests/program_run.h"

using program_test::as_nobody;
using program_test::banner;
using program_test::is_root;
using program_test::run_result;
using program_test::run_vexl_in;
using program_test::sh;
using program_test::text_of;
using vexl_test::bytes;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// A 2 Mbit LoROM image with a copier header of unknown kind.
bytes headed_image(std::uint32_t seed) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.seed = seed;
  return vexl_test::with_copier_header(vexl_test::build_image(rom), vexl_test::copier_kind::unknown);
}

// The same, its last four bytes forged so that the database knows its
// CRC-32: the record of `slot`.
bytes recognised_image(std::uint32_t slot) {
  bytes file = headed_image(3);
  const std::uint32_t length = static_cast<std::uint32_t>(file.size()) - 512;
  const std::uint32_t head = crc32_of(file.data() + 512, length - 4);
  crc32_forge(head, rom_db[slot].crc32, file.data() + file.size() - 4);
  return file;
}

bytes without_header(const bytes& file) { return bytes(file.begin() + 512, file.end()); }

std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) found.push_back(line);
  return found;
}

std::vector<std::string> report_names(const std::string& out) {
  std::vector<std::string> names;
  for (const std::string& line : lines_with(out, "       File: ")) names.push_back(line.substr(13));
  return names;
}

std::string run_time_line() { return "\n Ran for 0 hours 0 minutes 0 seconds.\n"; }

// --- The -r walk --------------------------------------------------------

// The walk as the system lists the directories: files of a directory in
// listing order, its subdirectories (not links) behind everything queued.
std::vector<std::string> walk_order(const std::string& root) {
  std::vector<std::string> files;
  std::deque<std::string> queue{root};
  while (!queue.empty()) {
    const std::string dir = queue.front();
    queue.pop_front();
    DIR* d = opendir(dir.c_str());
    std::vector<std::string> here;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st, lst;
      if (stat((dir + "/" + name).c_str(), &st) != 0) continue;
      lstat((dir + "/" + name).c_str(), &lst);
      if (S_ISDIR(st.st_mode)) {
        if (!S_ISLNK(lst.st_mode)) queue.push_back(dir + "/" + name);
      } else {
        here.push_back(name);
      }
    }
    closedir(d);
    files.insert(files.end(), here.begin(), here.end());
  }
  return files;
}

TEST(Batch, TheWalkReportsEveryImageOnceInListingOrder) {
  if (!is_root()) GTEST_SKIP() << "needs root to switch users";
  temp_dir dir;
  const std::string root = dir.file("tree");
  sh("mkdir -p " + shell_quote(root + "/sub/deeper") + " " + shell_quote(root + "/v1.d"));
  write_file(root + "/plain.smc", headed_image(1));
  write_file(root + "/sub/member.smc", headed_image(2));
  sh("cd " + shell_quote(root + "/sub") + " && zip -q archive.zip member.smc && rm member.smc");
  write_file(root + "/sub/gzipped.sfc", headed_image(3));
  sh("gzip " + shell_quote(root + "/sub/gzipped.sfc"));
  write_file(root + "/sub/deeper/bzipped.fig", headed_image(4));
  sh("bzip2 " + shell_quote(root + "/sub/deeper/bzipped.fig"));
  write_file(root + "/v1.d/noext", headed_image(5));
  write_file(root + "/save.srm", headed_image(6));   // skipped by its name
  write_file(root + "/cheats.CHT", headed_image(7));  // so is this
  write_file(root + "/locked.smc", headed_image(8));
  chmod((root + "/locked.smc").c_str(), 0);
  write_file(root + "/tiny.smc", bytes(100, 1));
  write_file(root + "/broken.zip", bytes(5000, 2));
  write_file(root + "/broken", headed_image(9));
  sh("gzip " + shell_quote(root + "/broken"));
  bytes gz = read_file(root + "/broken.gz");
  for (std::size_t i = 2000; i < 2100; ++i) gz[i] ^= 0x5A;  // the stream no longer inflates
  write_file(root + "/broken.gz", gz);
  sh("ln -s .. " + shell_quote(root + "/sub/deeper/loop"));         // a loop back up
  sh("ln -s ../plain.smc " + shell_quote(root + "/sub/again.smc"));  // a second way to a file
  sh("mkfifo " + shell_quote(root + "/sub/pipe"));                  // never opened

  const run_result r = run_vexl_in(dir.path(), "-r tree", as_nobody);
  EXPECT_EQ(r.status, 0);

  // What each file gives: a report under its inner name, or its one line.
  const std::map<std::string, std::string> report_of = {
      {"plain.smc", "plain.smc"},     {"archive.zip", "member.smc"},       {"gzipped.sfc.gz", "gzipped.sfc"},
      {"bzipped.fig.bz2", "bzipped.fig.bz2"}, {"noext", "noext"}, {"again.smc", "again.smc"}};
  const std::map<std::string, std::string> error_of = {{"locked.smc", "Error opening locked.smc"},
                                                       {"tiny.smc", "tiny.smc does not appear to be a ROM"},
                                                       {"broken.zip", "No valid files found in broken.zip"},
                                                       {"broken.gz", "Error in broken.gz"}};
  std::vector<std::string> expected_reports, expected_errors;
  bool plain_reached = false;
  for (const std::string& name : walk_order(root)) {
    if (name == "plain.smc" || name == "again.smc") {
      // One file by two names: whichever comes first is reported.
      if (plain_reached) continue;
      plain_reached = true;
    }
    if (report_of.count(name)) expected_reports.push_back(report_of.at(name));
    if (error_of.count(name)) expected_errors.push_back(error_of.at(name));
  }
  EXPECT_EQ(report_names(r.out), expected_reports) << r.out;
  std::string expected_err = banner;
  for (const std::string& line : expected_errors) expected_err += line + "\n";
  EXPECT_EQ(r.err, expected_err + run_time_line());
}

// --- Standard input -----------------------------------------------------

TEST(Batch, PathsFromStandardInputWithTheirProgressLines) {
  temp_dir dir;
  write_file(dir.file("a.smc"), headed_image(1));
  sh("mkdir " + shell_quote(dir.file("sub")));
  write_file(dir.file("sub/b.smc"), headed_image(2));
  write_file(dir.file("sub/notes.txt"), bytes(10, 1));
  write_file(dir.file("c.smc"), headed_image(3));
  temp_dir in;
  write_file(in.file("paths"), {});
  std::ofstream(in.file("paths")) << "a.smc\nsub\nmissing.smc\n\nc.smc\n";

  const run_result r = run_vexl_in(dir.path(), "-r -stdin-filenames ignored.smc", "", in.file("paths"));
  EXPECT_EQ(r.status, 0);
  std::string seen;
  for (const std::string& line : lines_with(r.out, ":")) {
    if (line.rfind("KP: ", 0) == 0 || line.find("       File: ") == 0) seen += line + "\n";
  }
  // Three lines read; the directory is queued by its line and then walked:
  // one unit for taking it up, one announced and done for each entry.
  EXPECT_EQ(seen,
            "       File: a.smc\nKP: value\n"
            "KP: maximum\nKP: value\n"
            "KP: value\n"
            "KP: value\n"
            "KP: maximum\nKP: maximum\n"
            "       File: b.smc\nKP: value\nKP: value\n");
  EXPECT_EQ(r.err, banner + "Error opening missing.smc\n" + run_time_line());
}

// --- Log and list files -------------------------------------------------

TEST(Batch, TheLogTakesTheReportAndTheTerminalNothingOfIt) {
  temp_dir dir;
  write_file(dir.file("a.smc"), headed_image(1));
  write_file(dir.file("tiny.smc"), bytes(100, 1));
  const run_result plain = run_vexl_in(dir.path(), "-info a.smc");

  const run_result r = run_vexl_in(dir.path(), "-loginfo a.smc tiny.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, banner + run_time_line());  // the failure line is silenced too
  EXPECT_EQ(text_of(dir.file("vexllog.txt")), "Quarn's SNES ROM Tools v3.4\n\n" + plain.out);

  const run_result xml = run_vexl_in(dir.path(), "-loginfo -infoxml a.smc");
  EXPECT_EQ(xml.out, "");
  const std::string log = text_of(dir.file("vexllog.xml"));
  EXPECT_EQ(log.rfind("<VEXL version=\"3.4\">\n\n", 0), 0u) << log;
  EXPECT_NE(log.find("a.smc"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 8), "</VEXL>\n");
}

// The HTML, XML and CSV reports of a whole run: the log heading, the root
// element around every entry, and one CSV header row for several files.
TEST(Batch, MarkupAndCsvReportsCoverTheWholeRun) {
  temp_dir dir;
  write_file(dir.file("a&b.smc"), headed_image(1));
  write_file(dir.file("c.smc"), recognised_image(100));

  ASSERT_EQ(run_vexl_in(dir.path(), "-loginfo -infohtml 'a&b.smc' c.smc").status, 0);
  const std::string html = text_of(dir.file("vexllog.htm"));
  EXPECT_EQ(html.rfind("<h2>Quarn's SNES ROM Tools v3.4</h2>\n", 0), 0u) << html.substr(0, 200);
  EXPECT_NE(html.find("a&amp;b.smc"), std::string::npos);
  EXPECT_EQ(html.find("a&b.smc"), std::string::npos);

  const run_result xml = run_vexl_in(dir.path(), "-infoxml 'a&b.smc' c.smc");
  ASSERT_EQ(xml.status, 0);
  write_file(dir.file("report.xml"), bytes(xml.out.begin(), xml.out.end()));
  EXPECT_EQ(vexl_test::run_shell("python3 -c 'import sys, xml.etree.ElementTree as E; "
                                 "r = E.parse(sys.argv[1]).getroot(); sys.exit(0 if r.tag == \"VEXL\" and "
                                 "len(list(r)) == 2 else 1)' " +
                                 shell_quote(dir.file("report.xml"))),
            0)
      << xml.out;

  ASSERT_EQ(run_vexl_in(dir.path(), "-loginfo -infocsv 'a&b.smc' c.smc").status, 0);
  const std::string csv = text_of(dir.file("vexllog.csv"));
  write_file(dir.file("rows.py"), [] {
    const std::string script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
        "rows = [r for r in rows if r]\n"
        "ok = len(rows) == 3 and all(len(r) == len(rows[0]) for r in rows)\n"
        "ok = ok and rows[1].count('a&b.smc') == 1 and rows[0] != rows[1]\n"
        "sys.exit(0 if ok else 1)\n";
    return bytes(script.begin(), script.end());
  }());
  EXPECT_EQ(vexl_test::run_shell("python3 " + shell_quote(dir.file("rows.py")) + " " +
                                 shell_quote(dir.file("vexllog.csv"))),
            0)
      << csv;
}

// A file or internal name that a spreadsheet would run as a formula goes
// into the CSV report led by an apostrophe; the report still parses, and
// every other value stays as it is.
TEST(Batch, CsvCellsThatASpreadsheetWouldRunAreLedByAnApostrophe) {
  const struct {
    const char* file;
    const char* internal;
    const char* file_cell;
    const char* internal_cell;  // before the blanks that pad it to 21
  } cases[] = {
      {"=1+2.smc", "=HYPERLINK(1)", "'=1+2.smc", "'=HYPERLINK(1)"},
      {"+cmd.smc", "+1", "'+cmd.smc", "'+1"},
      {"-x.smc", "-2+3", "'-x.smc", "'-2+3"},
      {"@SUM(A1).smc", "@A1", "'@SUM(A1).smc", "'@A1"},
      {"\tTab.smc", "PLAIN", "'\tTab.smc", "PLAIN"},
      {"\rCR.smc", "PLAIN", "'\rCR.smc", "PLAIN"},
      {"a=b.smc", "A=B -C", "a=b.smc", "A=B -C"},
      {"'quoted.smc", "'Q", "'quoted.smc", "'Q"},
  };
  temp_dir dir;
  sh("mkdir " + shell_quote(dir.file("roms")));
  std::string expected;  // file cell, internal cell: one pair a line for the script
  std::uint32_t seed = 1;
  for (const auto& c : cases) {
    vexl_test::synthetic_rom rom;
    rom.size = 0x40000;
    rom.seed = seed++;
    rom.name = c.internal;
    write_file(dir.file(std::string("roms/") + c.file), vexl_test::build_image(rom));
    expected += std::string(c.file_cell) + '\0' + c.internal_cell + '\0';
  }
  write_file(dir.file("expected"), bytes(expected.begin(), expected.end()));
  const run_result r = run_vexl_in(dir.path(), "-infocsv -r roms");
  ASSERT_EQ(r.status, 0) << r.err;
  write_file(dir.file("report.csv"), bytes(r.out.begin(), r.out.end()));
  write_file(dir.file("check.py"), [] {
    const std::string script =
        "import csv, sys\n"
        "rows = [r for r in csv.reader(open(sys.argv[1], newline='')) if r]\n"
        "cells = open(sys.argv[2], 'rb').read().decode().split('\\0')[:-1]\n"
        "want = {cells[i]: cells[i + 1] for i in range(0, len(cells), 2)}\n"
        "assert all(len(r) == len(rows[0]) for r in rows), 'columns'\n"
        "got = {r[0]: r[1].rstrip(' ') for r in rows[1:]}\n"
        "assert got == want, (got, want)\n"
        "assert all(len(r[1]) == 22 if r[1].startswith(\"'\") and r[0] != \"'quoted.smc\" else len(r[1]) == 21 "
        "for r in rows[1:]), 'padding'\n";
    return bytes(script.begin(), script.end());
  }());
  EXPECT_EQ(vexl_test::run_shell("python3 " + shell_quote(dir.file("check.py")) + " " + shell_quote(dir.file("report.csv")) +
                                 " " + shell_quote(dir.file("expected")) + " 2>" + shell_quote(dir.file("py.err"))),
            0)
      << text_of(dir.file("py.err")) << r.out;
}

TEST(Batch, ListRunsWriteTheListFileQuietly) {
  temp_dir dir;
  write_file(dir.file("a.smc"), recognised_image(100));
  write_file(dir.file("tiny.smc"), bytes(100, 1));
  const run_result r = run_vexl_in(dir.path(), "-list a.smc tiny.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");  // no report and no message without a report format
  EXPECT_EQ(r.err.find("\n Started on "), banner.size());
  EXPECT_NE(r.err.find(" Scanning ROMs, please wait...  Done.\n Generating list file, please wait...  Done.\n\n"
                       " Finished at "),
            std::string::npos);
  const std::string list = text_of(dir.file("sneslist.txt"));
  EXPECT_EQ(list.rfind("Quarn's SNES ROM Tools v3.4\n\n", 0), 0u);
  EXPECT_GT(list.size(), 100000u);  // the body lists every record

  const run_result both = run_vexl_in(dir.path(), "-list -info a.smc");
  EXPECT_EQ(report_names(both.out), std::vector<std::string>{"a.smc"});
  EXPECT_NE(both.err.find("please wait...\n\n"), std::string::npos);
}

TEST(Batch, WhatTheRunMadeIsNeverTakenAsInput) {
  temp_dir dir;
  write_file(dir.file("a.smc"), headed_image(1));
  const run_result r = run_vexl_in(dir.path(), "-r -saveren -split -sort region -loginfo -infoxml .");
  EXPECT_EQ(r.status, 0);
  const std::string log = text_of(dir.file("vexllog.xml"));
  EXPECT_EQ(log.find("saveren.bat"), std::string::npos);
  EXPECT_EQ(log.find("vexllog"), std::string::npos);
  EXPECT_EQ(text_of(dir.file("saveren.bat")), "#/bin/sh\n");
  struct stat st;
  ASSERT_EQ(stat(dir.file("saveren.bat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// --- Write-back ---------------------------------------------------------

struct container_case {
  const char* name;      // the file in the tree
  const char* make;      // shell line that turns game.smc into it
  const char* extract;   // shell line printing the image it holds
};

const container_case containers[] = {
    {"game.smc", "true", "cat game.smc"},
    {"game.zip", "zip -q game.zip game.smc readme.nfo && rm game.smc", "unzip -p game.zip game.smc"},
    {"game.smc.gz", "gzip game.smc", "gzip -dc game.smc.gz"},
    {"game.smc.bz2", "bzip2 game.smc", "bzip2 -dc game.smc.bz2"},
    {"game.zrk", ZRK_ORACLE_TOOL " -c game.zrk game.smc && rm game.smc", ZRK_ORACLE_TOOL " game.zrk"},
};

TEST(Batch, AChangedImageIsWrittenBackInItsOwnContainer) {
  for (const auto& c : containers) {
    temp_dir dir;
    const bytes file = headed_image(9);
    write_file(dir.file("game.smc"), file);
    write_file(dir.file("readme.nfo"), bytes(300, 7));
    sh("cd " + shell_quote(dir.path()) + " && " + c.make);
    const run_result r = run_vexl_in(dir.path(), std::string("-remhead ") + c.name);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, banner + run_time_line()) << c.name;
    sh("cd " + shell_quote(dir.path()) + " && " + c.extract + " > out.bin");
    EXPECT_EQ(read_file(dir.file("out.bin")), without_header(file)) << c.name;
    if (std::string(c.name) == "game.zip") {
      // The archive's other member is still in it, unchanged.
      sh("cd " + shell_quote(dir.path()) + " && unzip -p game.zip readme.nfo | cmp - readme.nfo");
    }
    sh("cd " + shell_quote(dir.path()) + " && ! ls -a | grep -q tmp");
  }
}

TEST(Batch, TheSaveTypeAndTheExtensionFollowTheContent) {
  temp_dir dir;
  const bytes file = headed_image(9);
  write_file(dir.file("game.smc"), file);
  run_result r = run_vexl_in(dir.path(), "-savetype zip -renext game.smc");
  EXPECT_EQ(r.err, banner + "Renamed game.smc to game.ZIP\n" + run_time_line());
  EXPECT_FALSE(file_exists(dir.file("game.smc")));
  write_file(dir.file("ref"), file);
  sh("cd " + shell_quote(dir.path()) + " && unzip -p game.ZIP game.smc | cmp - ref");

  // The cut for the new extension stays inside the file name.
  sh("mkdir " + shell_quote(dir.file("v1.d")));
  write_file(dir.file("v1.d/game"), file);
  r = run_vexl_in(dir.path(), "-remhead -renext -lowext v1.d/game");
  EXPECT_EQ(r.err, banner + "Renamed game to game.sfc\n" + run_time_line());
  EXPECT_EQ(read_file(dir.file("v1.d/game.sfc")), without_header(file));

  // A zip that holds more than the ROM is not turned into a gzip file.
  write_file(dir.file("x.smc"), file);
  write_file(dir.file("x.nfo"), bytes(10, 1));
  sh("cd " + shell_quote(dir.path()) + " && zip -q two.zip x.smc x.nfo");
  const bytes before = read_file(dir.file("two.zip"));
  r = run_vexl_in(dir.path(), "-savetype gzip -renext two.zip");
  EXPECT_EQ(r.err, banner + "two.zip holds other files besides the ROM, can't change its container.\n" +
                       run_time_line());
  EXPECT_EQ(read_file(dir.file("two.zip")), before);

  // The same for ZRK.
  r = run_vexl_in(dir.path(), "-savetype zrk -renext x.smc");
  EXPECT_EQ(r.err, banner + "Renamed x.smc to x.ZRK\n" + run_time_line());
  EXPECT_FALSE(file_exists(dir.file("x.smc")));
  sh("cd " + shell_quote(dir.path()) + " && " + ZRK_ORACLE_TOOL + " x.ZRK | cmp - ref");
}

TEST(Batch, AReadOnlyImageKeepsItsContentAndItsName) {
  if (!is_root()) GTEST_SKIP() << "needs root to switch users";
  temp_dir dir;
  const bytes file = headed_image(9);
  write_file(dir.file("game.smc"), file);
  chmod(dir.file("game.smc").c_str(), 0444);  // root's file: nobody cannot add a write bit
  chmod(dir.path().c_str(), 0777);
  const run_result r = run_vexl_in(dir.path(), "-remhead -renext game.smc", as_nobody);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, banner + "game.smc is read-only, can't update ROM.\n" + run_time_line());
  EXPECT_EQ(read_file(dir.file("game.smc")), file);
  EXPECT_FALSE(file_exists(dir.file("game.SFC")));
}

TEST(Batch, AFailedUpdateLeavesTheOriginalAndIsNoFirstCopy) {
  for (const auto& c : containers) {
    temp_dir dir;
    const bytes file = recognised_image(100);
    write_file(dir.file("game.smc"), file);
    write_file(dir.file("readme.nfo"), bytes(300, 7));
    sh("cd " + shell_quote(dir.path()) + " && " + c.make);
    const bytes before = read_file(dir.file(c.name));
    sh("mkdir " + shell_quote(dir.file("later")));
    write_file(dir.file("later/copy.smc"), file);
    // Too small a file limit for any rewrite: 16 blocks of 512 bytes.
    const run_result r =
        run_vexl_in(dir.path(), std::string("-remhead -deldup ") + c.name + " later/copy.smc", "trap '' XFSZ; ulimit -f 16;");
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, banner + "Error in updating " + c.name + "\nError in updating later/copy.smc\n" + run_time_line())
        << c.name;
    EXPECT_EQ(read_file(dir.file(c.name)), before) << c.name;
    // The copy was not deleted as a duplicate of a file that failed.
    EXPECT_EQ(read_file(dir.file("later/copy.smc")), file) << c.name;
    sh("cd " + shell_quote(dir.path()) + " && ! ls -aR | grep -q tmp");
  }
}

// --- Duplicates and the found counter --------------------------------------

TEST(Batch, LaterCopiesAreDeletedAndTheCounterNeverWraps) {
  temp_dir dir;
  const bytes file = recognised_image(200);
  const int copies = 260;
  for (int i = 0; i < copies; ++i) write_file(dir.file("c" + std::to_string(1000 + i) + ".smc"), file);
  std::string paths;
  for (int i = 0; i < copies; ++i) paths += " c" + std::to_string(1000 + i) + ".smc";
  const run_result r = run_vexl_in(dir.path(), "-deldup" + paths + " c1000.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_with(r.out, "Deleted duplicate ROM in ").size(), static_cast<std::size_t>(copies - 1));
  EXPECT_TRUE(file_exists(dir.file("c1000.smc")));
  for (int i = 1; i < copies; ++i) EXPECT_FALSE(file_exists(dir.file("c" + std::to_string(1000 + i) + ".smc"))) << i;
  // The path given twice was handled once.
  EXPECT_EQ(report_names(r.out).size(), static_cast<std::size_t>(copies));
}

TEST(Batch, APathGivenTwiceIsHandledOnceEvenAfterARewrite) {
  temp_dir dir;
  write_file(dir.file("a.smc"), headed_image(1));
  const run_result r = run_vexl_in(dir.path(), "-info -remhead a.smc a.smc ./a.smc");
  EXPECT_EQ(report_names(r.out), std::vector<std::string>{"a.smc"});

  // A change of container whose database name is the file's own: the file
  // is written over itself, and is still the one handled.
  const std::string name = program_test::pinball_name + ".ZIP";
  write_file(dir.file("p.smc"), program_test::known_file(program_test::pinball));
  sh("cd " + shell_quote(dir.path()) + " && gzip -c p.smc > " + shell_quote(name) + " && rm p.smc");
  const run_result again =
      run_vexl_in(dir.path(), "-info -noext -rename -savetype zip " + shell_quote(name) + " " + shell_quote("./" + name));
  EXPECT_EQ(report_names(again.out).size(), 1u) << again.out;
  EXPECT_EQ(program_test::image_in(dir.file(name)), program_test::known_file(program_test::pinball));
}

// --- Interrupts -----------------------------------------------------------

// Waits until the text of `path` holds `count` lines containing `needle`.
bool wait_for_lines(const std::string& path, const std::string& needle, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (lines_with(text_of(path), needle).size() < count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return lines_with(text_of(path), needle).size() == count;
}

TEST(Batch, AnInterruptBetweenFilesEndsWithTheNormalFinish) {
  temp_dir dir;
  for (const char* name : {"a.smc", "b.smc", "c.smc", "d.smc", "e.smc"}) write_file(dir.file(name), headed_image(1));
  temp_dir io;
  int feed = -1;
  // The paths, then the answers of the -modint prompt for a and b; the
  // program waits at c's prompt for the answer still to come.
  const pid_t pid = program_test::start_vexl_fed_by_pipe(
      dir.path(), io, {"-stdin-filenames", "-list", "-info", "-remhead", "-modint"}, feed);
  ASSERT_GE(pid, 0);
  const std::string input = "a.smc\nb.smc\nc.smc\nd.smc\ne.smc\n\nNAME A\nNAME B\n";
  ASSERT_EQ(write(feed, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ASSERT_TRUE(wait_for_lines(io.file("out"), "Please enter new ROM name", 3)) << text_of(io.file("out"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The answer typed after the signal is still used.
  ASSERT_EQ(write(feed, "NAME C\n", 7), 7);
  close(feed);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string out = text_of(io.file("out")), err = text_of(io.file("err"));
  EXPECT_EQ(report_names(out), (std::vector<std::string>{"a.smc", "b.smc", "c.smc"}));
  EXPECT_EQ(lines_with(out, "KP: value").size(), 3u);  // the file in hand completed
  EXPECT_NE(err.find(" Finished at "), std::string::npos);
  EXPECT_NE(err.find(" Ran for "), std::string::npos);
  EXPECT_GT(text_of(dir.file("sneslist.txt")).size(), 100000u);
  // c was written whole with the name typed after the signal.
  const bytes c = read_file(dir.file("c.smc"));
  ASSERT_EQ(c.size(), without_header(headed_image(1)).size());
  EXPECT_EQ(std::string(c.begin() + 0x7FC0, c.begin() + 0x7FC0 + 21), std::string("NAME C") + std::string(15, '\0'));
  // The files after the interrupt were not touched; none is half-written.
  EXPECT_EQ(read_file(dir.file("d.smc")), headed_image(1));
  EXPECT_EQ(read_file(dir.file("e.smc")), headed_image(1));
  sh("cd " + shell_quote(dir.path()) + " && ! ls -a | grep -q tmp");
}

// --- Output files that cannot be made -------------------------------------

TEST(Batch, OutputFilesThatCannotBeMadeEndTheRunWithStatus2) {
  if (!is_root()) GTEST_SKIP() << "needs root to switch users";
  temp_dir dir;  // root's, mode 0755: nobody can create nothing in it
  write_file(dir.file("a.smc"), headed_image(1));
  struct refusal {
    const char* arguments;
    std::string err;
  } cases[] = {
      {"-list a.smc", "Error creating sneslist.txt\n"},
      {"-saveren a.smc", "Couldn't create/open save rename file\n"},
      {"-loginfo a.smc", "Error creating vexllog.txt\n"},
      {"-loginfo -infohtml a.smc", "Error creating vexllog.htm\n"},
      {"-split a.smc", "Not able to create a directory for spliting.\n"},
      {"-sortdir tree -sort region a.smc", "Not able to create " + dir.path() + "/tree for sorting.\n"},
  };
  for (const auto& c : cases) {
    const run_result r = run_vexl_in(dir.path(), c.arguments, as_nobody);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.err, banner + c.err) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  // An existing sort root is never reused.
  sh("mkdir " + shell_quote(dir.file("tree")));
  const run_result r = run_vexl_in(dir.path(), "-sortdir " + shell_quote(dir.file("tree")) + " -sort region a.smc");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, banner + "Not able to create " + dir.file("tree") + " for sorting.\n" + dir.file("tree") +
                       " already exists.\n");
}

}  // namespace
