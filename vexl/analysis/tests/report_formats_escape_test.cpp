// The value escapes of the HTML, XML and CSV reports, character by
// character: markup characters, quotes, UTF-8 beyond ASCII, bytes that are
// not UTF-8, and characters neither XML nor HTML may carry.
#include <gtest/gtest.h>

#include <string>

#include "vexl/analysis/report_formats_escape.h"

namespace {

const std::string fffd = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One input, followed by the expected output of html_text, xml_text and xml_attribute, in that
// order.
struct escape_case {
  const char* what;
  std::string in;
  // Quotes depend on the context: html_text leaves both kinds, xml_text escapes both, and
  // xml_attribute escapes only the double quote. xml_attribute also writes tab, line feed and
  // carriage return as references, while xml_text turns only carriage return into one.
  std::string html, xml, attribute;
};

TEST(ReportEscape, TableOfCharacters) {
  // HTML turns every code point above ASCII into a hex reference, while XML keeps valid UTF-8 as
  // it is; both replace invalid input with U+FFFD. A cut-off sequence is replaced once ("cut
  // sequence, then ASCII" gives one replacement, then &lt;). An overlong form, a surrogate or a
  // value above U+10FFFF is replaced byte by byte, so "overlong slash" gives two. Control
  // characters, DEL, C1 controls and noncharacters are replaced as well, and existing entities are
  // escaped again.
  const escape_case cases[] = {
      {"plain", "SUPER GAME 2", "SUPER GAME 2", "SUPER GAME 2", "SUPER GAME 2"},
      {"empty", "", "", "", ""},
      {"markup", "Tom & Jerry <1>", "Tom &amp; Jerry &lt;1&gt;", "Tom &amp; Jerry &lt;1&gt;",
       "Tom &amp; Jerry &lt;1&gt;"},
      {"element names", "<Name></File>", "&lt;Name&gt;&lt;/File&gt;", "&lt;Name&gt;&lt;/File&gt;",
       "&lt;Name&gt;&lt;/File&gt;"},
      {"quotes", "a\"b'c", "a\"b'c", "a&quot;b&apos;c", "a&quot;b'c"},
      {"entity already", "&amp;", "&amp;amp;", "&amp;amp;", "&amp;amp;"},
      {"white space", "a\tb\nc\rd", "a\tb\nc\rd", "a\tb\nc&#xD;d", "a&#x9;b&#xA;c&#xD;d"},
      {"two bytes", "caf\xC3\xA9", "caf&#xE9;", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"three bytes", "\xE6\x97\xA5", "&#x65E5;", "\xE6\x97\xA5", "\xE6\x97\xA5"},
      {"half-width kana", "\xEF\xBD\xB1", "&#xFF71;", "\xEF\xBD\xB1", "\xEF\xBD\xB1"},
      {"four bytes", "\xF0\x9F\x98\x80", "&#x1F600;", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"highest code point", "\xF4\x8F\xBF\xBD", "&#x10FFFD;", "\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"},
      {"lone high byte", "a\xFF" "b", "a&#xFFFD;b", "a" + fffd + "b", "a" + fffd + "b"},
      {"Latin-1 byte", "caf\xE9!", "caf&#xFFFD;!", "caf" + fffd + "!", "caf" + fffd + "!"},
      {"Shift-JIS kana bytes", "\xB1\xB2", "&#xFFFD;&#xFFFD;", fffd + fffd, fffd + fffd},
      {"cut sequence, then ASCII", "\xE6\x97<", "&#xFFFD;&lt;", fffd + "&lt;", fffd + "&lt;"},
      {"cut at the end", "a\xF0\x9F\x98", "a&#xFFFD;", "a" + fffd, "a" + fffd},
      {"overlong slash", "\xC0\xAF", "&#xFFFD;&#xFFFD;", fffd + fffd, fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", "&#xFFFD;&#xFFFD;&#xFFFD;", fffd + fffd + fffd, fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", "&#xFFFD;&#xFFFD;&#xFFFD;", fffd + fffd + fffd, fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;", fffd + fffd + fffd + fffd,
       fffd + fffd + fffd + fffd},
      {"control bytes", std::string("\x01\x1F\x0B", 3) + std::string(1, '\0'), "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;",
       fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd},
      {"DEL and a C1 control", "\x7F\xC2\x85", "&#xFFFD;&#xFFFD;", fffd + fffd, fffd + fffd},
      {"first character after C1", "\xC2\xA0", "&#xA0;", "\xC2\xA0", "\xC2\xA0"},
      {"noncharacters", "\xEF\xBF\xBE\xEF\xB7\x90\xF0\x9F\xBF\xBF", "&#xFFFD;&#xFFFD;&#xFFFD;", fffd + fffd + fffd,
       fffd + fffd + fffd},
      {"replacement character itself", fffd, "&#xFFFD;", fffd, fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html_text(c.in), c.html) << c.what;
    EXPECT_EQ(xml_text(c.in), c.xml) << c.what;
    EXPECT_EQ(xml_attribute(c.in), c.attribute) << c.what;
  }
}

// csv_field doubles each double quote and changes nothing else. Commas, line breaks, control bytes
// and invalid UTF-8 pass through unchanged, and no enclosing quotes are added.
TEST(ReportEscape, CsvDoublesQuotesOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Ren & Stimpy Show, The", "Ren & Stimpy Show, The"},
      {"\"", "\"\""},
      {"say \"hi\",\"", "say \"\"hi\"\",\"\""},
      {std::string("a\nb\r\x01\xFF\xC3\xA9", 7), std::string("a\nb\r\x01\xFF\xC3\xA9", 7)},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

// The starts that spreadsheets take for a formula, and their neighbours.
TEST(ReportEscape, CsvLeadsAFormulaStartWithAnApostrophe) {
  // A leading =, +, -, @, tab or carriage return gets an apostrophe in front of it. Only the first
  // byte counts, so "a=b", a leading blank, a line feed, a NUL or an existing apostrophe leave the
  // field as it is. Quotes inside a prefixed field are still doubled.
  const struct {
    std::string in, out;
  } cases[] = {
      {"=1+2", "'=1+2"},       {"+1", "'+1"},           {"-x.smc", "'-x.smc"},  {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},         {"\rx", "'\rx"},           {"=\"a\"", "'=\"\"a\"\""}, {"=", "'="},
      {"a=b", "a=b"},          {" =1", " =1"},          {"'=1", "'=1"},         {"\n=1", "\n=1"},
      {std::string("\0=", 2), std::string("\0=", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
}

// Any single byte: the HTML text is printable ASCII (or tab, line feed,
// carriage return); the XML text is the byte itself, an entity or U+FFFD.
TEST(ReportEscape, EveryByteValueAlone) {
  // Tries each of the 256 byte values on its own. In HTML, any byte outside printable ASCII, tab,
  // line feed and carriage return must come out as a reference.
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    for (const char c : html_text(in)) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE((u >= 0x20 && u < 0x7F) || c == '\t' || c == '\n' || c == '\r') << b;
    }
    const std::string xml = xml_text(in);
    // Any change other than the replacement character must be an entity or a character reference.
    if (xml != in && xml != fffd) {
      EXPECT_EQ(xml.front(), '&') << b;
    }
    // A lone byte of 0x80 or above cannot be a whole UTF-8 sequence, so XML must replace it.
    if (b >= 0x80) {
      EXPECT_EQ(xml, fffd) << b;
    }
  }
}

}  // namespace
