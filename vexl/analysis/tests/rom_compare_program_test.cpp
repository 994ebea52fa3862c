// -fc, -fcplain and -fcc through the vexl program as a user runs it: the
// listing, the fix-table entry, and the statuses for missing files and
// missing names. CRC-32 values come from zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"

namespace {

using vexl_test::bytes;
using vexl_test::copier_kind;
using vexl_test::rom_layout;
using vexl_test::synthetic_rom;

// The tests that check standard error expect exactly this text there, whether the run succeeds or
// ends with status 2 or 3.
const char* const banner = "VEXL v3.4 - Quarn's SNES ROM Tools\n\n";
// On status 2 this is the whole of standard output, with no "Comparing files" heading before it.
const char* const file_error =
    "A file error occured. Please check that the\nfilenames you entered are valid.\n";

// status is what run_shell returns for the command; the tests compare it with 0, 2 and 3.
struct run_result {
  int status;
  std::string out, err;
};

// Runs vexl with the arguments inside dir, so that the names stay short.
run_result run_vexl(const vexl_test::temp_dir& dir, const std::string& arguments) {
  // Output goes to a separate temporary directory, so the captured files never show up among the
  // files being compared. Standard input comes from /dev/null, so any read of input meets its end
  // at once instead of waiting.
  vexl_test::temp_dir capture;
  const int status = vexl_test::run_shell("cd " + vexl_test::shell_quote(dir.path()) + " && " +
                                          vexl_test::shell_quote(VEXL_PROGRAM) + " " + arguments + " >" +
                                          capture.file("out") + " 2>" + capture.file("err") + " </dev/null");
  const auto out = vexl_test::read_file(capture.file("out")), err = vexl_test::read_file(capture.file("err"));
  return {status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

// crc32 started from 0 gives the standard CRC-32, the value the program prints after "case 0x" and
// in "ROMsCRC32". The images here are at most 0x100000 bytes, which fits in uInt.
std::uint32_t zlib_crc(const bytes& data) {
  return static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

// Unused trailing arguments are ignored by snprintf, so one helper serves patterns with one to
// three numbers. For example, format("%08X: %02X %02X\n", 0x1234, 0xAB, 0xCD) gives "00001234: AB
// CD\n". Text past 127 characters would be cut, but every pattern here is far shorter.
std::string format(const char* pattern, unsigned a, unsigned b = 0, unsigned c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// Only size and seed are set; every other field keeps synthetic_rom's default.
bytes lorom(std::uint32_t size, std::uint32_t seed) {
  synthetic_rom r;
  r.size = size;
  r.seed = seed;
  return vexl_test::build_image(r);
}

// n must not exceed data.size().
bytes prefix(const bytes& data, std::size_t n) { return bytes(data.begin(), data.begin() + n); }

// Empty text fails, so "ROM[0x] = 0x;"-style lines with a missing number are rejected.
bool all_of_set(const std::string& text, const char* set) {
  return !text.empty() && text.find_first_not_of(set) == std::string::npos;
}

// Whether line is exactly "      ROM[0x<lower-case hex>] = 0x<two upper-case
// hex digits>;", and the two numbers' texts.
bool is_assignment(const std::string& line, std::string& offset, std::string& value) {
  // The head is six spaces plus "ROM[0x", 12 characters. The size check leaves room for exactly
  // two value digits and ';'. For example, "      ROM[0x7fdc] = 0x4D;" yields offset "7fdc" and
  // value "4D".
  const std::string head = "      ROM[0x", middle = "] = 0x";
  const std::size_t end = line.find(middle, head.size());
  if (line.compare(0, head.size(), head) != 0 || end == std::string::npos || line.size() != end + middle.size() + 3 ||
      line.back() != ';')
    return false;
  offset = line.substr(head.size(), end - head.size());
  value = line.substr(end + middle.size(), 2);
  return all_of_set(offset, "0123456789abcdef") && all_of_set(value, "0123456789ABCDEF");
}

// The -fcplain listing of two files: every differing offset of the common
// part, then the closing line.
std::string plain_listing(const std::string& bad_name, const bytes& bad, const std::string& good_name,
                          const bytes& good) {
  // Bytes are compared only over the shorter length.
  std::string text = "Comparing files " + bad_name + " and " + good_name + ":\n";
  const std::size_t n = std::min(bad.size(), good.size());
  bool any = false;
  for (std::size_t i = 0; i < n; ++i)
    if (bad[i] != good[i]) {
      // The byte values promote to int and print as two upper-case hex digits.
      text += format("%08X: %02X %02X\n", static_cast<unsigned>(i), bad[i], good[i]);
      any = true;
    }
  // A length difference replaces the closing line even when the common part differs, so "End of
  // both files." never follows a longer-than line.
  if (bad.size() > good.size()) return text + bad_name + " is longer than " + good_name + "\n";
  if (good.size() > bad.size()) return text + good_name + " is longer than " + bad_name + "\n";
  // "No differences encountered" needs equal sizes and no differing byte.
  return text + (any ? "End of both files.\n" : "No differences encountered\n");
}

TEST(CompareProgram, HeaderedAgainstPlainImage) {
  vexl_test::temp_dir dir;
  const bytes image = lorom(0x40000, 1);
  const bytes headered = vexl_test::with_copier_header(image, copier_kind::swc);
  vexl_test::write_file(dir.file("h.smc"), headered);
  vexl_test::write_file(dir.file("p.sfc"), image);

  // -fc reports the headered file and the plain image as equal.
  run_result r = run_vexl(dir, "-fc h.smc p.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Comparing files h.smc and p.sfc:\nNo differences encountered\n");
  EXPECT_EQ(r.err, banner);

  // As loaded, the header shifts every byte: differences from offset 0, and
  // the headered file is the longer one whichever place it has.
  r = run_vexl(dir, "-fcplain h.smc p.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain_listing("h.smc", headered, "p.sfc", image));
  // Checking the first line apart from the full listing shows that the differences start at offset
  // 0.
  const std::string first = "Comparing files h.smc and p.sfc:\n" + format("00000000: %02X %02X\n", headered[0], image[0]);
  EXPECT_EQ(r.out.substr(0, first.size()), first);
  EXPECT_NE(r.out.find("\nh.smc is longer than p.sfc\n"), std::string::npos);
  r = run_vexl(dir, "-fcplain p.sfc h.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain_listing("p.sfc", image, "h.smc", headered));
  EXPECT_NE(r.out.find("\nh.smc is longer than p.sfc\n"), std::string::npos);
}

TEST(CompareProgram, IdenticalFilesInEveryMode) {
  vexl_test::temp_dir dir;
  const bytes image = vexl_test::with_copier_header(lorom(0x80000, 2), copier_kind::fig);
  vexl_test::write_file(dir.file("a.smc"), image);
  vexl_test::write_file(dir.file("b.smc"), image);
  // Both files carry a FIG header. The two compare modes agree when the files are identical byte
  // for byte.
  for (const char* mode : {"-fc", "-fcplain"}) {
    SCOPED_TRACE(mode);
    const run_result r = run_vexl(dir, std::string(mode) + " a.smc b.smc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Comparing files a.smc and b.smc:\nNo differences encountered\n");
  }
  // With -fcc on a file against itself, the heading comment is followed only by "No differences
  // encountered"; no case block is written.
  const run_result r = run_vexl(dir, "-fcc a.smc a.smc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "  //outputting code to convert bad ROM a.smc to good ROM a.smc\nNo differences encountered\n");
}

TEST(CompareProgram, ChangedBytesListedAndWrittenAsFixEntry) {
  vexl_test::temp_dir dir;
  const bytes good = lorom(0x40000, 3);
  bytes bad = good;
  // XOR with 0x5A changes every byte it touches, so each of these offsets is sure to differ.
  // 0x3FFFF is the last byte of the 0x40000 image.
  const std::uint32_t changed[] = {0x1234, 0x7FDC, 0x7FDD, 0x7FDE, 0x7FDF, 0x3FFFF};
  for (const std::uint32_t at : changed) bad[at] = static_cast<unsigned char>(good[at] ^ 0x5A);
  // Only the bad file carries an SWC header, yet the expected offsets are image offsets. So both
  // -fc and -fcc compare with the header set aside.
  vexl_test::write_file(dir.file("bad.smc"), vexl_test::with_copier_header(bad, copier_kind::swc));
  vexl_test::write_file(dir.file("good.sfc"), good);

  std::string listing = "Comparing files bad.smc and good.sfc:\n";
  std::string code = "  //outputting code to convert bad ROM bad.smc to good ROM good.sfc\n" +
                     format("    case 0x%08X: //GAME COMMENT GOES HERE\n", zlib_crc(bad));
  for (const std::uint32_t at : changed) {
    listing += format("%08X: %02X %02X\n", at, bad[at], good[at]);
    // Offsets print in lower-case hex without padding; values print as two upper-case digits.
    code += format("      ROM[0x%x] = 0x%02X;\n", at, good[at]);
  }
  listing += "End of both files.\n";
  // With equal sizes the entry has no ROMSize line, which the last check confirms.
  code += format("      ROMsCRC32 = 0x%08X;\n", zlib_crc(good)) + "      return(true);\n      break;\n";

  run_result r = run_vexl(dir, "-fc bad.smc good.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, listing);
  r = run_vexl(dir, "-fcc bad.smc good.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, code);
  EXPECT_EQ(r.out.find("ROMSize"), std::string::npos);
}

TEST(CompareProgram, BadImageShorterThanGood) {
  vexl_test::temp_dir dir;
  // 0x40800 - 0x40000 = 0x800, so the entry should hold 2048 assignments, one for each byte the
  // bad image lacks.
  const bytes good = lorom(0x40800, 4);
  const bytes bad = prefix(good, 0x40000);
  vexl_test::write_file(dir.file("bad.sfc"), bad);
  vexl_test::write_file(dir.file("good.sfc"), good);

  // Every byte past the bad image's end is part of the fix, with its own value.
  std::string code = "  //outputting code to convert bad ROM bad.sfc to good ROM good.sfc\n" +
                     format("    case 0x%08X: //GAME COMMENT GOES HERE\n", zlib_crc(bad));
  for (std::uint32_t at = 0x40000; at < 0x40800; ++at) code += format("      ROM[0x%x] = 0x%02X;\n", at, good[at]);
  code += format("      ROMsCRC32 = 0x%08X;\n", zlib_crc(good)) +
          "      ROMSize = 0x40800;\n      return(true);\n      break;\n";
  run_result r = run_vexl(dir, "-fcc bad.sfc good.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, code);

  // The common part is identical, so -fc prints no offset lines, only which file is longer.
  r = run_vexl(dir, "-fc bad.sfc good.sfc");
  EXPECT_EQ(r.out, "Comparing files bad.sfc and good.sfc:\ngood.sfc is longer than bad.sfc\n");
}

TEST(CompareProgram, BadImageLongerThanGoodStillGetsItsEntry) {
  vexl_test::temp_dir dir;
  // Here the fix has no assignments and truncates through ROMSize = 0x40000.
  const bytes bad = lorom(0x40800, 5);
  const bytes good = prefix(bad, 0x40000);
  vexl_test::write_file(dir.file("bad.sfc"), bad);
  vexl_test::write_file(dir.file("good.sfc"), good);

  // Nothing differs in the common part: the new size is the whole fix.
  const std::string head = "  //outputting code to convert bad ROM bad.sfc to good ROM good.sfc\n" +
                           format("    case 0x%08X: //GAME COMMENT GOES HERE\n", zlib_crc(bad));
  const std::string tail = format("      ROMsCRC32 = 0x%08X;\n", zlib_crc(good)) +
                           "      ROMSize = 0x40000;\n      return(true);\n      break;\n";
  run_result r = run_vexl(dir, "-fcc bad.sfc good.sfc");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, head + tail);

  // With a difference in the common part as well.
  bytes changed = bad;
  // XOR with 0xFF always changes the byte. The case CRC then follows the changed image, while the
  // tail stays the same.
  changed[0x100] ^= 0xFF;
  vexl_test::write_file(dir.file("bad.sfc"), changed);
  r = run_vexl(dir, "-fcc bad.sfc good.sfc");
  EXPECT_EQ(r.out, "  //outputting code to convert bad ROM bad.sfc to good ROM good.sfc\n" +
                       format("    case 0x%08X: //GAME COMMENT GOES HERE\n", zlib_crc(changed)) +
                       format("      ROM[0x100] = 0x%02X;\n", good[0x100]) + tail);

  r = run_vexl(dir, "-fc bad.sfc good.sfc");
  EXPECT_EQ(r.out, "Comparing files bad.sfc and good.sfc:\n" +
                       format("00000100: %02X %02X\n", changed[0x100], good[0x100]) +
                       "bad.sfc is longer than good.sfc\n");
}

// A 0x400-byte file, a missing name in either place and a directory all fail the same way in each
// of the three modes.
TEST(CompareProgram, FilesThatCannotBeLoadedEndWithStatusTwo) {
  vexl_test::temp_dir dir;
  vexl_test::write_file(dir.file("good.sfc"), lorom(0x40000, 6));
  vexl_test::write_file(dir.file("tiny.sfc"), bytes(0x400, 0));  // below any ROM size
  for (const char* mode : {"-fc", "-fcc", "-fcplain"})
    for (const char* files : {"good.sfc none.sfc", "none.sfc good.sfc", "good.sfc tiny.sfc", "good.sfc ."}) {
      SCOPED_TRACE(std::string(mode) + " " + files);
      const run_result r = run_vexl(dir, std::string(mode) + " " + files);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, file_error);  // no heading
      EXPECT_EQ(r.err, banner);
    }
}

// -fcc has its own request text; -fc and -fcplain share the other one.
TEST(CompareProgram, MissingNamesEndWithStatusThree) {
  vexl_test::temp_dir dir;
  const std::string two_names =
      "Please enter the names of two ROM files, bad one first, on the command line.\n"
      "Code will be outputted to convert the bad ROM to the good ROM. This can be\n"
      "sent to the VEXL developers.\n";
  const std::string compare_names = "Please enter the names of two files to compare on the command line.\n";
  const struct {
    const char* arguments;
    const std::string& text;
  } cases[] = {
      {"-fcc", two_names},         {"-fcc a.smc", two_names},          {"-fc", compare_names},
      {"-fc a.smc", compare_names}, {"-fcplain a.smc", compare_names},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const run_result r = run_vexl(dir, c.arguments);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, c.text);
    EXPECT_EQ(r.err, banner);
  }
}

TEST(CompareProgram, ZipMemberNamesInTheHeading) {
  vexl_test::temp_dir dir;
  const bytes image = lorom(0x40000, 7);
  vexl_test::write_file(dir.file("game.smc"), vexl_test::with_copier_header(image, copier_kind::swc));
  vexl_test::write_file(dir.file("good.sfc"), image);
  // The test stops here if zip is not on the search path or fails.
  ASSERT_EQ(vexl_test::run_shell("cd " + vexl_test::shell_quote(dir.path()) + " && zip -q -9 bad.zip game.smc"), 0);
  const run_result r = run_vexl(dir, "-fc bad.zip good.sfc");
  EXPECT_EQ(r.status, 0);
  // The heading names the zip member, not the archive. The member's SWC header is set aside as in
  // the first test.
  EXPECT_EQ(r.out, "Comparing files game.smc and good.sfc:\nNo differences encountered\n");
}

// A hacked dump as copiers store it (header, banks interleaved) against the
// good image: the -fcc block has the shape of a fix-table entry, and
// applying its assignments to the bad image gives the good one.
TEST(CompareProgram, FixEntryForAHackedImageRepairsIt) {
  vexl_test::temp_dir dir;
  synthetic_rom r;
  // The same size and seed give the same filler. Only the name and licensee differ, so every
  // difference lies in the header.
  r.size = 0x100000;
  r.seed = 8;
  r.name = "MUHAMMAD ALI BOXING";
  r.licensee = 0x33;
  const bytes good = vexl_test::build_image(r);
  r.name = "HACKED BY SOMEONE";
  r.licensee = 0x1F;
  const bytes bad = vexl_test::build_image(r);  // same filler, other header
  // The bad file is stored interleaved with a GD3 header. The expected case CRC is of the plain
  // bad image, so the program undoes both before comparing.
  vexl_test::write_file(dir.file("hacked.smc"),
                        vexl_test::with_copier_header(vexl_test::interleaved(bad, 1), copier_kind::gd3));
  vexl_test::write_file(dir.file("good.sfc"), good);

  const run_result run = run_vexl(dir, "-fcc hacked.smc good.sfc");
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "  //outputting code to convert bad ROM hacked.smc to good ROM good.sfc");
  std::getline(lines, line);
  EXPECT_EQ(line, format("    case 0x%08X: //GAME COMMENT GOES HERE", zlib_crc(bad)));

  bytes repaired = bad;
  std::vector<std::uint32_t> offsets;
  std::string offset_text, value_text;
  // The loop ends at the first line that is not an assignment; that line must be the ROMsCRC32
  // line checked below.
  while (std::getline(lines, line)) {
    if (!is_assignment(line, offset_text, value_text)) break;
    EXPECT_NE(offset_text[0], '0');  // no leading zeros
    const auto at = static_cast<std::uint32_t>(std::stoul(offset_text, nullptr, 16));
    // This stops a stray offset from writing past the image.
    ASSERT_LT(at, repaired.size());
    repaired[at] = static_cast<unsigned char>(std::stoul(value_text, nullptr, 16));
    offsets.push_back(at);
  }
  EXPECT_EQ(repaired, good);
  ASSERT_FALSE(offsets.empty());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    EXPECT_GE(offsets[i], 0x7FC0u);  // all inside the LoROM header
    EXPECT_LE(offsets[i], 0x7FDFu);
    if (i > 0) {
      // Strictly rising offsets mean the listing is in order and names no byte twice.
      EXPECT_GT(offsets[i], offsets[i - 1]);
    }
  }
  EXPECT_EQ(line, format("      ROMsCRC32 = 0x%08X;", zlib_crc(good)));
  std::string rest;
  // The output holds no NUL byte, so this reads everything left in it.
  std::getline(lines, rest, '\0');
  EXPECT_EQ(rest, "      return(true);\n      break;\n");
}

}  // namespace
