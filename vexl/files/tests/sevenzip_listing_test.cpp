// The member list read out of "7za l" text: the layout 7za prints, and the
// lines it must pass over without reading past their end.
#include "vexl/files/sevenzip_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The banner and column titles 7za prints before the first separator; nothing in them is read as a
// member.
const std::string head =
    "\n7-Zip (a) 26.02 : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25\n\nListing archive: /tmp/a.7z\n\n"
    "   Date      Time    Attr         Size   Compressed  Name\n";
// 7za of this machine draws the name column's dashes longer than the
// 65-character form; both are separators.
const std::string long_separator = "------------------- ----- ------------ ------------  ------------------------\n";
const std::string short_separator = "------------------- ----- ------------ ------------  ------------\n";
// The totals line after the closing separator; it is not in any expected list, so it must not be
// read as a member.
const std::string tail = "2026-12-14 19:32:49            8000         8004  2 files, 2 folders\n";

// One member line in 7za's columns: time (19), blank, attributes (5), blank, size right-aligned in
// 12, then the compressed column and two blanks. The name starts at column 53: 20 + 6 + 12 + 15.
std::string member(const std::string& size, const std::string& name, const std::string& when = "2026-12-14 19:32:49",
                   const std::string& attributes = "....A") {
  // Right-aligns the size, e.g. "50" becomes ten blanks then "50"; sizes are at most 12 characters
  // here.
  std::string size_field = std::string(12 - size.size(), ' ') + size;
  return when + " " + attributes + " " + size_field + "         8004  " + name + "\n";
}

// The entry fields the tests compare, so a mismatch shows name, size and directory flag together.
struct listed {
  std::string name;
  std::uint32_t size;
  bool directory = false;
  bool operator==(const listed& o) const { return name == o.name && size == o.size && directory == o.directory; }
};

std::vector<listed> parse(const std::string& text) {
  std::vector<listed> out;
  // Copies only name, size and directory flag; other fields of the entry are not compared.
  for (const archive_listing_entry& e : parse_7za_listing(text)) out.push_back({e.name, e.size, e.directory});
  return out;
}

TEST(SevenZipListing, MemberLinesBetweenTheSeparatorsInOrder) {
  const std::string body = member("0", "emptydir", "2026-12-14 19:32:49", "D....") + member("5000", "-dash.smc") +
                           member("3000", "sub/a b.bin") + member("7", " leading blank") +
                           member("12", "7z-in-name 2026-12-14 19:32:49 ....A");
  const std::vector<listed> expected = {
      {"emptydir", 0, true}, {"-dash.smc", 5000}, {"sub/a b.bin", 3000}, {" leading blank", 7},
      {"7z-in-name 2026-12-14 19:32:49 ....A", 12}};
  // The same members must come out whichever separator width 7za draws.
  EXPECT_EQ(parse(head + long_separator + body + long_separator + tail), expected);
  EXPECT_EQ(parse(head + short_separator + body + short_separator + tail), expected);
  // The last line needs no line end.
  std::string unterminated = head + short_separator + body + short_separator;
  // Drops the closing separator's line end, so the text ends inside that line with no totals after
  // it.
  unterminated.pop_back();
  EXPECT_EQ(parse(unterminated), expected);
}

TEST(SevenZipListing, WithoutBothSeparatorsOrMembersTheListIsEmpty) {
  const std::string one = member("5000", "a.smc");
  // Each case names itself so a failing one can be told apart in the output.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty text", ""},
      {"no separator", head + one},
      {"one separator only", head + long_separator + one},
      {"second separator right after the first", head + long_separator + long_separator + one + long_separator},
      {"a separator with something else behind the dashes", head + "------------------- ----- ------------ "
                                                                   "------------  ------------ x\n" +
                                                                   one + long_separator},
  };
  for (const auto& c : cases) EXPECT_TRUE(parse(c.text).empty()) << c.what;
}

TEST(SevenZipListing, LinesOutsideTheLayoutArePassedOverAndOthersKept) {
  const std::string body =
      "short line\n" +                                  // never read past its end
      std::string("2026-12-14 19:32:49 ....A         50") + "\n" +  // cut inside the size column
      member("50", "") +                                // no name: ends at column 53
      member("5x0", "letters.smc") +                    // size does not convert
      member("", "nosize.smc") +                        // blank size column
      member("1234", "no-time.smc", std::string(19, ' ')) +  // a member stored without a time
      member("1234", "no-attributes.smc", "2026-12-14 19:32:49", "     ") +
      member("99999999999", "beyond-32-bits.smc") +   // kept, but never acceptable
      member("4294967295", "exactly-32-bits.smc") + member("1", std::string(5000, 'n'));
  // Of the body, only lines with a convertible size and a name are kept. A missing time or
  // attributes does not drop a line. Sizes past 32 bits become 0xFFFFFFFF, and the 5000-character
  // name comes back cut to 4096.
  const std::vector<listed> expected = {{"no-time.smc", 1234},
                                        {"no-attributes.smc", 1234},
                                        {"beyond-32-bits.smc", 0xFFFFFFFFu},
                                        {"exactly-32-bits.smc", 0xFFFFFFFFu},
                                        {std::string(4096, 'n'), 1}};
  // The member after the closing separator must not appear in the list.
  EXPECT_EQ(parse(head + long_separator + body + long_separator + member("77", "after the end.smc")), expected);
}

}  // namespace
