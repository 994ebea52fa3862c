// Runs the patchshift program on patches built here and on real patches made
// by other tools, and checks the bytes it writes and the lines it prints.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"

using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::run_shell;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

using bytes = std::vector<unsigned char>;

// One record of a patch built in a test.
struct rec {
  std::uint32_t offset;
  bytes payload;  // empty for a run record
  // run_length and fill are used only when payload is empty.
  std::uint16_t run_length;
  unsigned char fill;
};

// Deterministic bytes that vary with the seed. The i >> 8 term keeps the sequence from repeating
// every 256 bytes, so a slice taken from the wrong place shows up as different bytes.
bytes pattern(std::size_t size, unsigned seed) {
  bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i * 7 + seed + (i >> 8));
  return out;
}

rec data(std::uint32_t offset, bytes payload) { return rec{offset, std::move(payload), 0, 0}; }
rec data(std::uint32_t offset, std::size_t size, unsigned seed = 1) { return data(offset, pattern(size, seed)); }
// A run record has an empty payload, so ips writes a zero size followed by the length and the fill
// byte.
rec run(std::uint32_t offset, std::uint16_t length, unsigned char fill) { return rec{offset, {}, length, fill}; }

// n must not exceed b.size().
bytes tail(const bytes& b, std::size_t n) { return bytes(b.end() - n, b.end()); }

// Lays out the bytes of a patch: the header, then for each record a three-byte offset and a
// two-byte size, high byte first, then the payload or the run length and fill, then the marker,
// with after_eof appended unchanged. Offsets must fit in 24 bits and payloads in 0xFFFF bytes.
bytes ips(const std::vector<rec>& records, const bytes& after_eof = {}) {
  bytes out = {'P', 'A', 'T', 'C', 'H'};
  for (const rec& r : records) {
    out.insert(out.end(), {static_cast<unsigned char>(r.offset >> 16), static_cast<unsigned char>(r.offset >> 8),
                           static_cast<unsigned char>(r.offset)});
    const std::size_t size = r.payload.size();
    out.insert(out.end(), {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)});
    if (size != 0)
      out.insert(out.end(), r.payload.begin(), r.payload.end());
    else
      out.insert(out.end(), {static_cast<unsigned char>(r.run_length >> 8),
                             static_cast<unsigned char>(r.run_length), r.fill});
  }
  out.insert(out.end(), {'E', 'O', 'F'});
  out.insert(out.end(), after_eof.begin(), after_eof.end());
  return out;
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// Every byte of a literal, zero bytes included.
template <std::size_t n>
bytes raw(const char (&s)[n]) {
  // n - 1 drops only the literal's terminating zero, so embedded zero bytes such as those in
  // "\x00\x01" are kept.
  return bytes(s, s + n - 1);
}

std::string text_of(const std::string& path) {
  bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

// The full standard output of a run that read a patch. The same block appears before and after,
// because trimming and dropping happen only when encoding, so the in-memory record count does not
// change.
std::string counts(std::size_t total, std::size_t rle) {
  const std::string block = "Total Segments: " + std::to_string(total) + "\nRLE Segments: " + std::to_string(rle) + "\n\n";
  return "VEXL - IPS Editing v0.2\n\nBefore:\n" + block + "After:\n" + block;
}

const char* const banner = "VEXL - IPS Editing v0.2\n\n";
// The output of a run with wrong arguments, banner included.
const char* const usage_text =
    "VEXL - IPS Editing v0.2\n\n"
    "Usage: PATCHSHIFT [-add | -rem] file.ips\n"
    "       add will add 512 bytes to each offset.\n"
    "       rem will remove 512 bytes from each offset.\n";

// Tests use this to check that no temporary file is left beside the patch.
std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

// A scratch folder holding the patch; output files go beside that folder.
struct scratch {
  temp_dir tmp;
  // The program runs in this folder. Its out and err files live one level up in tmp, so they never
  // show up in entries(work).
  std::string work = tmp.file("work");
  std::string patch = work + "/game.ips";
  int status = -1;
  std::string out, err;

  scratch() { mkdir(work.c_str(), 0755); }

  // prefix is placed before the program in the shell command, for a ulimit, a timeout or a user
  // switch. Standard output and standard error go to files that are read back after the run.
  void run(const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string command = "cd " + shell_quote(work) + " && " + prefix + shell_quote(PATCHSHIFT_BIN);
    for (const std::string& a : args) command += " " + shell_quote(a);
    status = run_shell(command + " >" + shell_quote(tmp.file("out")) + " 2>" + shell_quote(tmp.file("err")));
    out = text_of(tmp.file("out"));
    err = text_of(tmp.file("err"));
  }
  void shift(const std::string& mode, const std::string& prefix = "") { run({mode, patch}, prefix); }
};

// Applies an IPS patch to a file image the usual way, as an independent
// check that a shifted patch still does the same thing.
bytes apply(const bytes& patch, bytes file) {
  // Reads n bytes at p, high byte first. patch.at throws past the end, so a malformed patch fails
  // the test instead of reading beyond the buffer.
  auto at = [&](std::size_t p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | patch.at(p + i);
    return v;
  };
  std::size_t pos = 5;
  for (;;) {
    const std::uint32_t offset = at(pos, 3);
    // The "EOF" marker read as an offset.
    if (offset == 0x454F46) break;
    std::uint32_t size = at(pos + 3, 2);
    pos += 5;
    if (size != 0) {
      // Writes past the end grow the file.
      if (file.size() < offset + size) file.resize(offset + size);
      std::copy(patch.begin() + pos, patch.begin() + pos + size, file.begin() + offset);
      pos += size;
    } else {
      size = at(pos, 2);
      if (file.size() < offset + size) file.resize(offset + size);
      std::fill(file.begin() + offset, file.begin() + offset + size, patch.at(pos + 2));
      pos += 3;
    }
  }
  // pos still points at the marker, so a size of pos + 6 means exactly three bytes follow it, read
  // at pos + 3. Any other tail is ignored, as the program does.
  if (patch.size() == pos + 6) file.resize(at(pos + 3, 3));
  return file;
}

// total and rle are the counts printed, which still include records that encoding drops.
struct shift_case {
  const char* what;
  const char* mode;
  bytes input;
  bytes expected;
  std::size_t total, rle;
};

TEST(Patchshift, WritesTheShiftedRecordsAndPrintsBothCountBlocks) {
  // 0x180 bytes at 0x100 end at 0x280, so after -512 only the last 0x80 remain, at offset 0.
  const bytes crossing = pattern(0x180, 3);
  // Marker bytes inside a payload must be copied as data, not read as the end.
  const bytes eof_inside = text("xxEOFxxEOF");
  // Worked cases for -rem: 0x100 + 0x100 ends at 0x200, so that record shrinks to nothing and is
  // dropped. A run at 0x100 of 0x300 becomes a run at 0 of 0x200. In the mixed case, 0x1FF keeps
  // one byte at 0, the run at 0x10 is dropped, and 0x200 lands exactly on 0. For truncation sizes,
  // 0x1000 becomes 0x1200 or 0xE00, and 0x100 goes below 0 and is written as 0.
  const std::vector<shift_case> cases = {
      {"empty patch up", "-add", ips({}), ips({}), 0, 0},
      {"empty patch down", "-rem", ips({}), ips({}), 0, 0},
      {"payload up", "-add", ips({data(0x100, 0x20)}), ips({data(0x300, 0x20)}), 1, 0},
      {"payload down", "-rem", ips({data(0x1234, 0x20)}), ips({data(0x1034, 0x20)}), 1, 0},
      {"run up", "-add", ips({run(0x100, 0x300, 0xAA)}), ips({run(0x300, 0x300, 0xAA)}), 1, 1},
      {"payload wholly below 512", "-rem", ips({data(0x100, 0x80)}), ips({}), 1, 0},
      {"payload ending exactly at 512", "-rem", ips({data(0x100, 0x100)}), ips({}), 1, 0},
      {"payload crossing 512", "-rem", ips({data(0x100, crossing)}), ips({data(0, tail(crossing, 0x80))}), 1, 0},
      {"run crossing 512", "-rem", ips({run(0x100, 0x300, 0xAA)}), ips({run(0, 0x200, 0xAA)}), 1, 1},
      {"run wholly below 512", "-rem", ips({run(0x100, 0x100, 0xAA)}), ips({}), 1, 1},
      {"mixed, order kept", "-rem",
       ips({data(0x5000, 4, 9), run(0x10, 0x10, 0x55), data(0x1FF, 2, 5), run(0x800, 0x40, 0), data(0x200, 1, 6)}),
       ips({data(0x4E00, 4, 9), data(0, tail(pattern(2, 5), 1)), run(0x600, 0x40, 0), data(0, 1, 6)}), 5, 2},
      {"up to the largest offset", "-add", ips({data(0xFFFDFF, 3)}), ips({data(0xFFFFFF, 3)}), 1, 0},
      {"EOF bytes inside a payload", "-add", ips({data(0x10, eof_inside)}), ips({data(0x210, eof_inside)}), 1, 0},
      {"junk after EOF dropped", "-add", ips({data(0x10, 2)}, text("junk!")), ips({data(0x210, 2)}), 1, 0},
      {"one byte after EOF dropped", "-rem", ips({data(0x400, 2)}, {0x01}), ips({data(0x200, 2)}), 1, 0},
      {"truncation size shifted up", "-add", ips({data(0x10, 2)}, {0x00, 0x10, 0x00}),
       ips({data(0x210, 2)}, {0x00, 0x12, 0x00}), 1, 0},
      {"truncation size shifted down", "-rem", ips({data(0x400, 2)}, {0x00, 0x10, 0x00}),
       ips({data(0x200, 2)}, {0x00, 0x0E, 0x00}), 1, 0},
      {"truncation size inside the header", "-rem", ips({}, {0x00, 0x01, 0x00}), ips({}, {0, 0, 0}), 0, 0},
  };
  for (const shift_case& c : cases) {
    scratch s;
    write_file(s.patch, c.input);
    s.shift(c.mode);
    EXPECT_EQ(s.status, 0) << c.what;
    EXPECT_EQ(read_file(s.patch), c.expected) << c.what;
    EXPECT_EQ(s.out, counts(c.total, c.rle)) << c.what;
    EXPECT_EQ(s.err, "") << c.what;
    // Only game.ips remains: the temporary file was renamed onto it.
    EXPECT_EQ(entries(s.work), std::set<std::string>{"game.ips"}) << c.what;
  }
}

TEST(Patchshift, UpThenDownGivesBackTheSamePatch) {
  // In both directions every offset stays between 0 and 0xFFFFFF without trimming. 0xFFFDFF
  // reaches exactly 0xFFFFFF, and 0x454F45 becomes 0x455145 or 0x454D45, never the marker value.
  // So the two shifts must give back the same bytes.
  const bytes original = ips({data(0x200, 0x300), run(0x400, 0x20, 0xCC), data(0xFFFDFF, 1), data(0x454F46 - 1, 2)},
                             {0x01, 0x00, 0x00});
  for (const char* first : {"-add", "-rem"}) {
    scratch s;
    write_file(s.patch, original);
    s.shift(first);
    s.shift(std::string(first) == "-add" ? "-rem" : "-add");
    EXPECT_EQ(read_file(s.patch), original) << first;
  }
}

// The mode must be exactly -add or -rem, come first and have a file after it. Anything else prints
// the usage, exits with 0 and writes nothing.
TEST(Patchshift, WrongArgumentsPrintUsageAndTouchNoFile) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-add"}, {"-x", "game.ips"},
                                               {"-ADD", "game.ips"}, {"game.ips", "-add"}}) {
    scratch s;
    const bytes patch = ips({data(0x100, 4)});
    write_file(s.patch, patch);
    s.run(args);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, usage_text);
    EXPECT_EQ(read_file(s.patch), patch);
    EXPECT_EQ(entries(s.work), std::set<std::string>{"game.ips"});
  }
}

struct refusal {
  const char* what;
  const char* mode;
  bytes input;
  const char* message;  // part of the line on standard error
  bool counted;         // read whole, so the count blocks were printed
};

TEST(Patchshift, RefusedPatchIsLeftByteForByte) {
  bytes cut_payload = ips({data(0x100, 0x40)});
  // Keeps the header, the five-byte record head and 0x20 of the 0x40 payload bytes.
  cut_payload.resize(5 + 5 + 0x20);
  // Worked values: 0xFFFE01 + 0x200 = 0x1000001. 0x454D46 + 0x200 and 0x455146 - 0x200 both equal
  // the marker value 0x454F46. 0xFFFF00 + 0x200 = 0x100100. "EOF marker cut" names record 2
  // because record 1 parsed whole. counted is true only where reading succeeded and the refusal
  // came from encoding.
  const std::vector<refusal> cases = {
      {"no EOF after a record", "-add", raw("PATCH\x00\x01\x00\x00\x01Z"), "no \"EOF\" marker", false},
      {"PATCH alone", "-rem", text("PATCH"), "no \"EOF\" marker", false},
      {"payload cut", "-add", cut_payload, "record 1 is cut short", false},
      {"record head cut", "-add", raw("PATCH\x00\x01"), "record 1 is cut short", false},
      {"run record cut", "-add", raw("PATCH\x00\x01\x00\x00\x00\x00\x10"), "record 1 is cut short", false},
      {"second record cut", "-add", raw("PATCH\x00\x01\x00\x00\x01Z\x00\x02\x00\x00\x05" "abc"),
       "record 2 is cut short", false},
      {"EOF marker cut", "-rem", raw("PATCH\x00\x04\x00\x00\x01ZEO"), "record 2 is cut short", false},
      {"not IPS", "-add", text("IPS? no, a text file\n"), "Not an IPS patch", false},
      {"one letter off", "-add", text("PATCh\x00\x01\x00\x00\x01ZEOF"), "Not an IPS patch", false},
      {"shorter than the header", "-add", text("PATC"), "Not an IPS patch", false},
      {"empty file", "-rem", bytes{}, "Not an IPS patch", false},
      {"offset past 0xFFFFFF", "-add", ips({data(0x100, 1), data(0xFFFE01, 4)}),
       "record 2 would move to offset 0x1000001, past the largest IPS offset 0xFFFFFF", true},
      {"up onto the EOF value", "-add", ips({data(0x454D46, 4)}), "record 1 would move to offset 0x454F46", true},
      {"down onto the EOF value", "-rem", ips({run(0x455146, 9, 1)}), "record 1 would move to offset 0x454F46", true},
      {"truncation size past 0xFFFFFF", "-add", ips({}, {0xFF, 0xFF, 0x00}), "truncation size", true},
  };
  for (const refusal& c : cases) {
    scratch s;
    write_file(s.patch, c.input);
    s.shift(c.mode);
    EXPECT_EQ(s.status, 0) << c.what;
    EXPECT_EQ(read_file(s.patch), c.input) << c.what;
    EXPECT_NE(s.err.find(c.message), std::string::npos) << c.what << ": " << s.err;
    EXPECT_NE(s.err.find(s.patch), std::string::npos) << c.what << ": " << s.err;
    // rfind(banner, 0) == 0 means out starts with the banner.
    EXPECT_EQ(s.out.rfind(banner, 0), 0u) << c.what;
    EXPECT_EQ(s.out.find("Before:") != std::string::npos, c.counted) << c.what;
    EXPECT_EQ(entries(s.work), std::set<std::string>{"game.ips"}) << c.what;
  }
}

TEST(Patchshift, MissingFileIsReported) {
  scratch s;
  s.shift("-add");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, banner);
  EXPECT_EQ(s.err, "Could not open " + s.patch + "\n");
  // Reading fails before anything is written, so not even a temporary file appears.
  EXPECT_TRUE(entries(s.work).empty());
}

TEST(Patchshift, FullDiskLeavesThePatchWhole) {
  scratch s;
  std::vector<rec> records;
  // 64 payloads of 0x800 bytes, each seeded differently, give a patch of 131400 bytes.
  for (std::uint32_t i = 0; i < 64; ++i) records.push_back(data(0x1000 + i * 0x1000, 0x800, i));
  const bytes patch = ips(records);
  write_file(s.patch, patch);
  // 16 blocks of 512 bytes: far less than the new patch needs.
  s.shift("-add", "trap '' XFSZ; ulimit -f 16; ");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(read_file(s.patch), patch);
  EXPECT_NE(s.err.find("Could not write " + s.patch), std::string::npos) << s.err;
  EXPECT_EQ(entries(s.work), std::set<std::string>{"game.ips"});
}

// Runs as an unprivileged user, since root may read and write anything.
TEST(Patchshift, UnreadableFileOrUnwritableFolderLeavesThePatchAlone) {
  // User and group 65534, with no supplementary groups.
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const bytes patch = ips({data(0x100, 4)});
  scratch s;
  write_file(s.patch, patch);
  // Mode 0600 and owned by the test's user, so the other user cannot open it and the run stops
  // after the banner.
  chmod(s.patch.c_str(), 0600);
  s.shift("-add", nobody);
  EXPECT_EQ(s.err, "Could not open " + s.patch + "\n");
  EXPECT_EQ(s.out, banner);

  // Writable patch in a folder where no new file can be made.
  ASSERT_EQ(chown(s.patch.c_str(), 65534, 65534), 0);
  // Now the other user owns the patch and may write it, so it is read and counted. The work
  // folder, made 0755 and not theirs, makes mkstemp fail.
  s.shift("-add", nobody);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(read_file(s.patch), patch);
  EXPECT_EQ(s.out, counts(1, 0));
  EXPECT_EQ(s.err, "Could not open " + s.patch +
                       ": no new file can be made in its folder (Permission denied); the patch is left unchanged.\n");
  EXPECT_EQ(entries(s.work), std::set<std::string>{"game.ips"});
}

// A patch the user may not write is left alone, though the folder would
// let a new file take its place: the counts are printed, then the message.
TEST(Patchshift, PatchTheUserCannotWriteIsLeftByteForByte) {
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const struct {
    const char* what;
    unsigned owner;
    mode_t mode;
  } cases[] = {
      {"read-only, the user's own", 65534, 0444},
      {"another user's", 0, 0644},
      {"another user's, through a link", 0, 0644},
  };
  const bytes patch = ips({data(0x100, 4)});
  for (const auto& c : cases) {
    scratch s;
    ASSERT_EQ(chmod(s.work.c_str(), 0777), 0);  // a new file could be made here
    write_file(s.patch, patch);
    ASSERT_EQ(chown(s.patch.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(s.patch.c_str(), c.mode), 0);
    std::set<std::string> names = {"game.ips"};
    std::string named = s.patch;
    // The link is relative, so it resolves inside work. The program is given the link's name and
    // must report that name.
    if (std::string(c.what).find("link") != std::string::npos) {
      ASSERT_EQ(symlink("game.ips", (s.work + "/link.ips").c_str()), 0);
      names.insert("link.ips");
      named = "link.ips";
    }
    // Each case reaches write_patch after the counts are printed and stops at the write-access
    // probe.
    s.run({"-add", named}, nobody);
    EXPECT_EQ(s.status, 0) << c.what;
    EXPECT_EQ(s.out, counts(1, 0)) << c.what;
    EXPECT_EQ(s.err, "Could not open " + named + "\n") << c.what;
    EXPECT_EQ(read_file(s.patch), patch) << c.what;
    struct stat st;
    ASSERT_EQ(stat(s.patch.c_str(), &st), 0);
    // An unchanged owner and mode show the file was not replaced by a new one.
    EXPECT_EQ(st.st_uid, c.owner) << c.what;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
    EXPECT_EQ(entries(s.work), names) << c.what;
  }
}

// A FIFO with no writer or a folder is refused at once, and
// nothing is written; an endless device is read only up to the bound. The
// timeout only ends a run that would otherwise wait for a writer forever.
TEST(Patchshift, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  scratch s;
  const std::string fifo = s.tmp.file("fifo.ips");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink(fifo.c_str(), s.tmp.file("link.ips").c_str()), 0);
  // open follows the link, so fstat sees the FIFO and it is refused. The work folder is refused as
  // a directory.
  for (const std::string& path : {fifo, s.tmp.file("link.ips"), s.work}) {
    s.run({"-add", path}, "timeout 10 ");
    EXPECT_EQ(s.status, 0) << path << " (124: still waiting after 10 seconds)";
    EXPECT_EQ(s.out, banner) << path;
    EXPECT_EQ(s.err, "Could not open " + path + "\n") << path;
  }
  // /dev/zero is a character device with size zero, so reading goes one byte past the bound and
  // stops there.
  s.run({"-add", "/dev/zero"}, "timeout 10 ");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "Damaged IPS patch (larger than 64 MiB, more than any IPS patch holds), left unchanged: /dev/zero\n");
  // /dev/null reads as empty and fails the header check.
  s.run({"-add", "/dev/null"}, "timeout 10 ");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.err, "Not an IPS patch (no \"PATCH\" header), left unchanged: /dev/null\n");
  // Nothing was written anywhere, so work stays empty.
  EXPECT_TRUE(entries(s.work).empty());
  struct stat st;
  // lstat confirms the FIFO is still a FIFO and was not replaced.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Reading stops at a bound no IPS patch comes near: a huge file is a
// damaged patch, and nothing is written.
TEST(Patchshift, AHugeFileIsADamagedPatch) {
  scratch s;
  // A patch that begins well, made huge with a hole (no disk used).
  const bytes start = ips({data(0x100, 4)});
  write_file(s.patch, start);
  // One byte past 64 MiB. The hole reads as zero bytes and takes no disk space.
  ASSERT_EQ(truncate(s.patch.c_str(), (off_t{64} << 20) + 1), 0);
  s.shift("-rem");
  EXPECT_EQ(s.out, banner);
  EXPECT_EQ(s.err, "Damaged IPS patch (larger than 64 MiB, more than any IPS patch holds), left unchanged: " + s.patch +
                       "\n");
  struct stat st;
  ASSERT_EQ(stat(s.patch.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, (off_t{64} << 20) + 1);
  // Cut back to what was written first. Only the hole lay past it, so equal bytes show the patch
  // was not rewritten.
  ASSERT_EQ(truncate(s.patch.c_str(), static_cast<off_t>(start.size())), 0);
  EXPECT_EQ(read_file(s.patch), start);
  EXPECT_EQ(entries(s.work), std::set<std::string>{"game.ips"});

  // Exactly at the bound it is read; what follows "EOF" is dropped.
  ASSERT_EQ(truncate(s.patch.c_str(), off_t{64} << 20), 0);
  // At exactly 64 MiB the size passes the bound. What follows "EOF" is far more than three bytes,
  // so it is dropped.
  s.shift("-add");
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(read_file(s.patch), ips({data(0x300, 4)}));
}

TEST(Patchshift, ReplacedPatchKeepsItsModeOwnerAndLinks) {
  scratch s;
  write_file(s.patch, ips({data(0x100, 4)}));
  chmod(s.patch.c_str(), 0640);
  ASSERT_EQ(chown(s.patch.c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink("game.ips", (s.work + "/link.ips").c_str()), 0);
  // The program is given the link. It replaces the file the link resolves to, and the link must
  // remain a link.
  s.run({"-add", "link.ips"});
  EXPECT_EQ(read_file(s.patch), ips({data(0x300, 4)}));
  struct stat st;
  ASSERT_EQ(lstat((s.work + "/link.ips").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(s.patch.c_str(), &st), 0);
  // Mode, owner and group carry over from the old file to its replacement.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(entries(s.work), (std::set<std::string>{"game.ips", "link.ips"}));
}

std::uint32_t crc_of(const bytes& b) {
  // zlib CRC-32, started from 0.
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

struct fixture_patch {
  const char* patch;
  const char* source;
  const char* target;
  // The record counts the program prints for this patch.
  std::size_t total, rle;
  // Cross-check figures noted beside the fixtures for -add and -rem.
  std::size_t add_size, rem_size;
  std::uint32_t add_crc, rem_crc;
};

TEST(Patchshift, RealPatchesStillPatchTheSameBytes) {
  const std::vector<fixture_patch> fixtures = {
      {"lazyips_patch.ips", "lazyips_src.bin", "lazyips_dst.bin", 36, 6, 533, 501, 0xFF1FE1AB, 0xE8425D6F},
      {"flipsrs_patch1to2.ips", "flipsrs_data1.bin", "flipsrs_data2.bin", 2, 0, 65554, 65042, 0x9F8C33FC,
       0x1C8E25ED},
  };
  const std::string dir = vexl_test::shared_path("fixtures/ips");
  VEXL_NEED_SHARED(dir);
  const bytes header = pattern(512, 77);  // stands in for a copier header
  for (const fixture_patch& f : fixtures) {
    const bytes original = read_file(dir + "/" + f.patch);
    const bytes source = read_file(dir + "/" + f.source);
    const bytes target = read_file(dir + "/" + f.target);
    // The fixtures must agree with the independent apply before any shift is judged.
    ASSERT_EQ(apply(original, source), target) << f.patch;

    scratch s;
    write_file(s.patch, original);
    s.shift("-add");
    EXPECT_EQ(s.out, counts(f.total, f.rle)) << f.patch;
    const bytes up = read_file(s.patch);
    // Source and target with the same 512 bytes in front: the shifted-up patch must turn one into
    // the other.
    bytes headed_source = header, headed_target = header;
    headed_source.insert(headed_source.end(), source.begin(), source.end());
    headed_target.insert(headed_target.end(), target.begin(), target.end());
    EXPECT_EQ(apply(up, headed_source), headed_target) << f.patch;
    EXPECT_EQ(up.size(), f.add_size) << f.patch;
    EXPECT_EQ(crc_of(up), f.add_crc) << f.patch;

    s.shift("-rem");
    // Shifting back down restores the original exactly, since nothing was trimmed on the way up.
    EXPECT_EQ(read_file(s.patch), original) << f.patch << ": up and back down";

    write_file(s.patch, original);
    s.shift("-rem");
    EXPECT_EQ(s.out, counts(f.total, f.rle)) << f.patch;
    const bytes down = read_file(s.patch);
    // Records or parts of records below 512 are gone after -rem. So the shifted patch is checked
    // on both files with their first 512 bytes removed.
    EXPECT_EQ(apply(down, bytes(source.begin() + 512, source.end())), bytes(target.begin() + 512, target.end()))
        << f.patch;
    EXPECT_EQ(down.size(), f.rem_size) << f.patch;
    // Size and CRC pin the exact bytes written, beyond what apply checks.
    EXPECT_EQ(crc_of(down), f.rem_crc) << f.patch;
  }
}

}  // namespace
