// The report hooks' text presets, against golden files written by hand
// from the documented example entry, and their edge cases.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>

#include "vexl/analysis/report_format.h"

namespace {

// Reads the golden file whole and in binary mode, so line endings are compared byte for byte; a
// file that does not open is reported by name before the comparison.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(VEXL_ANALYSIS_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes rows through the table in the order the analysis calls it.
struct entry_writer {
  // The stream every row goes to; example_entry points it at the stream that table_begin hands
  // back.
  std::ostream* s;
  // A two-column row: the first label and value, then the second label and value, each value
  // between its preset's begin and end strings.
  void two(const char* l1, const std::string& v1, const char* l2, const std::string& v2) {
    info_format.label1(*s, l1);
    *s << info_format.value1_begin << v1 << info_format.value1_end;
    info_format.label2(*s, l2);
    *s << info_format.value2_begin << v2 << info_format.value2_end;
  }
  // A full-width row takes the first label, then wide_value_begin, and closes with value2_end, the
  // same way a two-column row ends.
  void wide(const char* l, const std::string& v) {
    info_format.label1(*s, l);
    *s << info_format.wide_value_begin << v << info_format.value2_end;
  }
};

// 128 hex digits, twice the 64 at which the default preset splits a digest row, so this digest
// takes two rows in the default text golden file.
const std::string sha512_text = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
                                "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// Builds the documented example entry through the global info_format preset, writes to the streams
// that begin_entry and table_begin return, and returns everything that reached out. The golden
// files hold this output exactly, so changing the order of the calls changes the text. table_end
// comes before end_entry.
std::string example_entry() {
  std::ostringstream out;
  std::ostream& entry = info_format.begin_entry(out);
  entry_writer w{&info_format.table_begin(entry)};
  info_format.section_title(*w.s, "Internal ROM Info");
  w.wide("File", "game.smc");
  w.two("Name", "SUPER GAME", "Company", "Nintendo");
  w.two("ROM Speed", "120ns (FastROM)", "Revision", "1.0");
  info_format.section_title(entry, "Hashes");
  w.wide("CRC32", "8F42CAE7");
  info_format.hash_value(entry, "SHA-512", sha512_text);
  info_format.section_title(entry, "Database");
  w.wide("Error", "ROM wasn't found in the database (possible bad dump).");
  info_format.table_end(entry);
  info_format.end_entry(entry);
  return out.str();
}

// use_info2_format replaces the global info_format table, so each test saves the table first and
// restores it afterwards. Without this, the info2 presets would carry over into tests that run
// later.
class ReportFormat : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = info_format; }
  void TearDown() override { info_format = saved_; }
  info_format_table saved_{};
};

TEST_F(ReportFormat, DefaultTextMatchesGolden) { EXPECT_EQ(example_entry(), golden("text_entry.txt")); }

TEST_F(ReportFormat, OneFieldPerLineMatchesGolden) {
  use_info2_format();
  EXPECT_EQ(example_entry(), golden("info2_entry.txt"));
}

// Only the exact label "Error" becomes four blanks. Any other spelling is right-adjusted to 11
// characters and followed by ": ", for example 6 blanks plus "error".
TEST_F(ReportFormat, ErrorLabelIsExactAndCaseSensitive) {
  std::ostringstream out;
  info_format.label1(out, "Error");
  EXPECT_EQ(out.str(), "    ");
  out.str("");
  info_format.label1(out, "error");
  EXPECT_EQ(out.str(), "      error: ");
  out.str("");
  info_format.label1(out, "Errors");
  EXPECT_EQ(out.str(), "     Errors: ");
}

// A value wider than its column is written whole and pushes the second label right. A label longer
// than 11 characters does the same.
TEST_F(ReportFormat, LongValuesPushAndAreNeverCut) {
  std::ostringstream out;
  entry_writer w{&out};
  const std::string long_value(30, 'x');
  w.two("Name", long_value, "Company", "C");
  EXPECT_EQ(out.str(), "       Name: " + long_value + "   Company: C\n");
  out.str("");
  w.two("A-very-long-label", "v", "Long-label-2", "w");
  EXPECT_EQ(out.str(), "A-very-long-label: v                      Long-label-2: w\n");
}

// The default preset puts a 128-digit digest on two rows of 64. The second row is indented by 13
// blanks, the width of "  Whirlpool: ", so the digits line up. The info2 preset keeps the digest
// on one row.
TEST_F(ReportFormat, DigestRowsSplitAfterSixtyFourDigits) {
  std::ostringstream out;
  const std::string sha256(64, 'A');
  info_format.hash_value(out, "SHA-256", sha256);
  EXPECT_EQ(out.str(), "    SHA-256: " + sha256 + "\n");
  out.str("");
  info_format.hash_value(out, "Whirlpool", std::string(128, 'B'));
  EXPECT_EQ(out.str(), "  Whirlpool: " + std::string(64, 'B') + "\n" + std::string(13, ' ') + std::string(64, 'B') + "\n");
  use_info2_format();
  out.str("");
  info_format.hash_value(out, "Whirlpool", std::string(128, 'B'));
  EXPECT_EQ(out.str(), "  Whirlpool: " + std::string(128, 'B') + "\n");
}

// Each title is centred in 60 characters plus a newline. For "Hashes", (60 - 6) / 2 = 27, so the
// title starts at offset 27.
TEST_F(ReportFormat, SectionTitlesAreSixtyCharacters) {
  for (const char* title : {"Internal ROM Info", "Hashes", "Database", "VEXL Header"}) {
    std::ostringstream out;
    info_format.section_title(out, title);
    const std::string line = out.str();
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.size(), 61u) << title;
    EXPECT_EQ(line.find(title), (60 - std::string(title).size()) / 2) << title;
    // A setw after the call must pad with blanks, so section_title has to leave the stream's fill
    // character as a blank.
    out << 'x' << std::setw(3) << 'y';
    EXPECT_EQ(out.str().substr(line.size()), "x  y") << "the fill is a blank again";
  }
}

TEST_F(ReportFormat, EachRowStartsFromTheSameAdjustment) {
  // A second column value after a first column row is not padded, and a
  // label after a left-adjusted value is right-adjusted again.
  std::ostringstream out;
  entry_writer w{&out};
  w.two("A", "1", "B", "2");
  w.two("C", "3", "D", "4");
  EXPECT_EQ(out.str(),
            "          A: 1                              B: 2\n"
            "          C: 3                              D: 4\n");
}

}  // namespace
