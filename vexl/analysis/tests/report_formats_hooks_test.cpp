// The HTML and XML hooks on their own: where a digest breaks, how an XML
// entry is gathered and framed, and what the value capture leaves behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "vexl/analysis/report_format.h"
#include "vexl/analysis/report_formats_capture.h"
#include "vexl/analysis/report_html.h"
#include "vexl/analysis/report_xml.h"

namespace {

// Puts the text preset back after each test.
class FormatHooks : public ::testing::Test {
 protected:
  info_format_table saved_ = info_format;
  ~FormatHooks() override { info_format = saved_; }
};

TEST_F(FormatHooks, HtmlDigestBreaksAfter64Characters) {
  use_html_format();
  const struct {
    std::size_t length;
    std::string cell;
  } cases[] = {
      {0, ""},
      {64, std::string(64, 'A')},
      {65, std::string(64, 'A') + "<br>B"},
      {128, std::string(64, 'A') + "<br>" + std::string(64, 'B')},
  };
  for (const auto& c : cases) {
    std::string value(c.length, 'A');
    if (c.length > 64) value.replace(64, std::string::npos, c.length - 64, 'B');
    std::ostringstream out;
    info_format.hash_value(out, "SHA-512", value);
    EXPECT_EQ(out.str(), "<tr><td align=\"right\"><b>SHA-512</b></td><td colspan=\"3\">" + c.cell + "</td></tr>\n")
        << c.length;
  }
}

// Writes one small entry the way the analysis does.
void write_entry(std::ostream& report, const char* first_title, const std::string& file_name) {
  std::ostream& entry = info_format.begin_entry(report);
  std::ostream& t = info_format.table_begin(entry);
  info_format.section_title(t, first_title);
  info_format.label1(t, "File");
  t << info_format.wide_value_begin << file_name << info_format.value2_end;
  info_format.label1(t, "ROM Speed");
  t << info_format.value1_begin << "120ns" << info_format.value1_end;
  info_format.label2(t, "Game Code");
  t << info_format.value2_begin << "" << info_format.value2_end;
  info_format.section_title(entry, "Hashes");
  info_format.hash_value(entry, "SHA-1", "DA39");
  info_format.table_end(entry);
  EXPECT_EQ(report.tellp(), 0) << "an entry reaches the report only whole";
  info_format.end_entry(entry);
}

TEST_F(FormatHooks, XmlEntryGatheredAndWrittenWhole) {
  use_xml_format();
  std::ostringstream report;
  write_entry(report, "Tom \"&\" Jerry's", "a<Name>b");
  EXPECT_EQ(report.str(),
            "<Entry>\n"
            "  <Section type=\"Tom &quot;&amp;&quot; Jerry's\">\n"
            "    <File>a&lt;Name&gt;b</File>\n"
            "    <ROMSpeed>120ns</ROMSpeed>\n"
            "    <GameCode></GameCode>\n"
            "  </Section>\n"
            "  <Section type=\"Hashes\">\n"
            "    <SHA-1>DA39</SHA-1>\n"
            "  </Section>\n"
            "</Entry>\n\n");
  std::ostringstream root;
  write_xml_report_begin(root);
  write_xml_report_end(root);
  EXPECT_EQ(root.str(), "<VEXL version=\"3.4\">\n\n</VEXL>\n");
}

// An entry without sections still closes only what it opened; an entry
// cut short in a value leaves nothing behind for the next one.
TEST_F(FormatHooks, XmlEntryWithoutSectionsAndAfterACutEntry) {
  use_xml_format();
  std::ostringstream report;
  std::ostream& cut = info_format.begin_entry(report);
  info_format.table_begin(cut);
  info_format.section_title(cut, "Internal ROM Info");
  info_format.label1(cut, "File");
  cut << info_format.wide_value_begin << "half";

  std::ostream& entry = info_format.begin_entry(report);
  info_format.table_end(info_format.table_begin(entry));
  info_format.end_entry(entry);
  EXPECT_EQ(report.str(), "<Entry>\n</Entry>\n\n");
}

TEST(ValueCapture, KeepsTheStreamStateAndGivesItsBufferBack) {
  std::ostringstream out;
  std::streambuf* const own = out.rdbuf();
  out << "a";
  begin_value_capture(out);
  out << "value";
  EXPECT_EQ(out.str(), "a");
  EXPECT_EQ(end_value_capture(out), "value");
  EXPECT_EQ(out.rdbuf(), own);
  EXPECT_EQ(end_value_capture(out), "") << "nothing captured twice";

  out.setstate(std::ios::failbit);
  begin_value_capture(out);
  EXPECT_TRUE(out.fail());
  end_value_capture(out);
  EXPECT_TRUE(out.fail()) << "a failed report stream stays failed";

  // A capture begun on another stream gives the first its buffer back.
  std::ostringstream first, second;
  std::streambuf* const first_own = first.rdbuf();
  begin_value_capture(first);
  begin_value_capture(second);
  EXPECT_EQ(first.rdbuf(), first_own);
  second << "x";
  EXPECT_EQ(end_value_capture(second), "x");
  EXPECT_EQ(end_value_capture(first), "");
}

}  // namespace
