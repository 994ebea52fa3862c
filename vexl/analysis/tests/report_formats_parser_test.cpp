// The HTML, CSV and XML reports read back by independent parsers (Python's
// expat-based xml.etree, its csv module and its HTML parser): names and
// texts holding every character the formats must escape, bytes that are
// not UTF-8 and control bytes still give well-formed documents whose values
// read back as written; the CSV header row comes once per run.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "vexl/analysis/report_format.h"
#include "vexl/analysis/report_formats_escape.h"
#include "vexl/analysis/tests/report_formats_fixture.h"

namespace {

using format_test::format;
using format_test::named_file;

std::string hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += digits[u >> 4];
    out += digits[u & 0x0F];
  }
  return out;
}

std::vector<std::string> split(const std::string& line, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, at)) parts.push_back(part);
  if (!line.empty() && line.back() == at) parts.emplace_back();
  return parts;
}

// The system's own Python starts fastest; any other on the search path
// does the same work.
std::string python() { return vexl_test::file_exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The oracle's lines for a document; the test fails when the parser does.
std::vector<std::string> parsed(const char* kind, const std::string& document) {
  vexl_test::temp_dir dir;
  vexl_test::write_file(dir.file("report"), vexl_test::bytes(document.begin(), document.end()));
  const int status = vexl_test::run_shell(python() + " " + vexl_test::shell_quote(VEXL_REPORT_ORACLE) + " " + kind + " " +
                                          vexl_test::shell_quote(dir.file("report")) + " >" +
                                          vexl_test::shell_quote(dir.file("out")) + " 2>" +
                                          vexl_test::shell_quote(dir.file("err")));
  const auto err = vexl_test::read_file(dir.file("err"));
  EXPECT_EQ(status, 0) << kind << ": " << std::string(err.begin(), err.end());
  const auto out = vexl_test::read_file(dir.file("out"));
  std::vector<std::string> lines;
  std::istringstream in(std::string(out.begin(), out.end()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// XML: per entry, its fields as "section/tag" -> hex text, in order.
struct xml_field {
  std::string section, tag, text;  // text as hex of its UTF-8
};
std::vector<std::vector<xml_field>> xml_entries(const std::string& document) {
  std::vector<std::vector<xml_field>> entries;
  std::string section;
  for (const auto& line : parsed("xml", document)) {
    const auto words = split(line, ' ');
    if (words[0] == "E") entries.emplace_back();
    if (words[0] == "S") section = words[2];
    if (words[0] == "F") entries.back().push_back({section, words[1], words.size() > 2 ? words[2] : ""});
    EXPECT_NE(words[0], "X") << line;
  }
  return entries;
}

std::string xml_value(const std::vector<xml_field>& entry, const std::string& section, const std::string& tag) {
  for (const auto& f : entry)
    if (f.section == hex(section) && f.tag == hex(tag)) return f.text;
  return "(none)";
}

// HTML: the rows of each table, as hex cell texts.
std::vector<std::vector<std::vector<std::string>>> html_tables(const std::string& document) {
  std::vector<std::vector<std::vector<std::string>>> tables;
  for (const auto& line : parsed("html", document)) {
    if (line == "T") tables.emplace_back();
    if (line[0] == 'R') {
      auto cells = split(line, '\t');
      cells.erase(cells.begin());
      tables.back().push_back(cells);
    }
    EXPECT_NE(line[0], 'X') << line;
  }
  return tables;
}

// CSV: the rows, as hex of each field's bytes.
std::vector<std::vector<std::string>> csv_rows(const std::string& document) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& line : parsed("csv", document)) {
    auto fields = split(line, '\t');
    fields.erase(fields.begin());
    rows.push_back(fields);
  }
  return rows;
}

const std::string fffd = "\xEF\xBF\xBD";

// A file name with every character a format must escape, markup that a
// lax escape would pass, a control byte of each kind, bytes that are not
// UTF-8, a cut UTF-8 sequence, and a valid one.
const std::string nasty_base = std::string("&<>\"',;<Entry>]]><!--x\x01\x1F\x7F\xFF\xFE") + "caf\xC3\xA9\xE6\x97\t\rend.smc";
// As a parser must read it back from XML or HTML.
const std::string nasty_read = std::string("&<>\"',;<Entry>]]><!--x") + fffd + fffd + fffd + fffd + fffd +
                               "caf\xC3\xA9" + fffd + "\t\rend.smc";
const std::string markup_name = "&<Name>\"'</File>,    ";
const std::string db_name = "Ren & Stimpy Show, The - Veediots!";

std::vector<named_file> nasty_files() {
  return {{format_test::markup_named_known(), "some/dir/" + nasty_base},
          {golden_images::lorom_unknown(), "plain.smc"}};
}

TEST(FormatsParsed, XmlKeepsEveryValueAsText) {
  const auto entries = xml_entries(format_test::report_run(format::xml, nasty_files()));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(xml_value(entries[0], "Internal ROM Info", "File"), hex(nasty_read));
  EXPECT_EQ(xml_value(entries[0], "Internal ROM Info", "Name"), hex(markup_name));
  EXPECT_EQ(xml_value(entries[0], "Database", "Name"), hex(db_name));
  // 15 fields of the header, CRC32, 7 of the database: none was made by a value.
  EXPECT_EQ(entries[0].size(), 23u);
  EXPECT_EQ(xml_value(entries[1], "Internal ROM Info", "File"), hex("plain.smc"));
  EXPECT_EQ(xml_value(entries[1], "Database", "Error"), hex("ROM wasn't found in the database (possible bad dump)."));
  EXPECT_EQ(entries[1].size(), 19u);
}

TEST(FormatsParsed, HtmlKeepsEveryValueInItsCell) {
  const auto tables = html_tables(format_test::report_run(format::html, nasty_files()));
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(tables[0].size(), 16u);  // 3 titles, 8 rows of header fields, CRC32, 4 database rows
  EXPECT_EQ(tables[0][1], (std::vector<std::string>{hex("File"), hex(nasty_read)}));
  EXPECT_EQ(tables[0][2], (std::vector<std::string>{hex("Name"), hex(markup_name), hex("Company"), hex("Nintendo")}));
  EXPECT_EQ(tables[0][12], (std::vector<std::string>{hex("Name"), hex(db_name)}));
  EXPECT_EQ(tables[1][1], (std::vector<std::string>{hex("File"), hex("plain.smc")}));
}

TEST(FormatsParsed, CsvKeepsEveryValueInItsColumn) {
  const auto rows = csv_rows(format_test::report_run(format::csv, nasty_files()));
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 27u);  // 26 columns, each closed by a comma
  EXPECT_EQ(rows[0][0], hex("File"));
  EXPECT_EQ(rows[1][0], hex(nasty_base));  // CSV keeps the bytes as they are
  EXPECT_EQ(rows[1][1], hex(markup_name));
  EXPECT_EQ(rows[1][16], hex(db_name));
  EXPECT_EQ(rows[1][26], "");
  EXPECT_EQ(rows[2][0], hex("plain.smc"));
  EXPECT_EQ(rows[2][16], hex("Not found in Database"));
}

// Half-width kana in a Japanese internal name: as UTF-8 with -utf8, as
// raw Shift-JIS bytes with -sjis, which XML and HTML cannot carry.
TEST(FormatsParsed, KanaNamesInEachCharacterOption) {
  const std::string kana_bytes = "\xB1\xB2\xB3 KANA";
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  rom.country = 0x00;
  rom.name = kana_bytes;
  const std::vector<named_file> files = {{vexl_test::build_image(rom), "kana.sfc"}};
  const std::string pad(21 - kana_bytes.size(), ' ');
  const std::string as_utf8 = "\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3 KANA" + pad;

  const auto utf8 = [] { options.utf8 = 1; };
  EXPECT_EQ(xml_value(xml_entries(format_test::report_run(format::xml, files, utf8))[0], "Internal ROM Info", "Name"),
            hex(as_utf8));
  EXPECT_EQ(html_tables(format_test::report_run(format::html, files, utf8))[0][2][1], hex(as_utf8));
  EXPECT_EQ(csv_rows(format_test::report_run(format::csv, files, utf8))[1][1], hex(as_utf8));

  const auto sjis = [] { options.sjis = 1; };
  const std::string replaced = fffd + fffd + fffd + " KANA" + pad;
  EXPECT_EQ(xml_value(xml_entries(format_test::report_run(format::xml, files, sjis))[0], "Internal ROM Info", "Name"),
            hex(replaced));
  EXPECT_EQ(html_tables(format_test::report_run(format::html, files, sjis))[0][2][1], hex(replaced));
  EXPECT_EQ(csv_rows(format_test::report_run(format::csv, files, sjis))[1][1], hex(kana_bytes + pad));
}

// Several files in one CSV run: the header row comes first and once; each
// row has the header's columns, with and without the own block and with
// every digest.
TEST(FormatsParsed, CsvHeaderOncePerRun) {
  const std::vector<named_file> files = {{golden_images::lorom_unknown(), "a.smc"},
                                         {golden_images::hirom_known_with_block(), "b.swc"},
                                         {golden_images::bs_cart(), "c.bs"}};
  for (const auto set : {format_test::no_more_options, format_test::every_digest}) {
    const auto rows = csv_rows(format_test::report_run(format::csv, files, set));
    ASSERT_EQ(rows.size(), 4u);
    const std::size_t columns = set == format_test::every_digest ? 34 : 27;
    for (const auto& row : rows) EXPECT_EQ(row.size(), columns);
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i][0], hex("File"));
    EXPECT_EQ(rows[0][0], hex("File"));
    EXPECT_EQ(rows[0][columns - 2], hex("VHead - Port 2"));
    EXPECT_EQ(rows[2][columns - 4], hex("2.2"));  // b.swc carries the own block
    EXPECT_EQ(rows[1][columns - 4], "");
  }
}

// The header row belongs to the CSV format alone and to the first entry.
TEST(FormatsParsed, CsvHeaderOnlyWhenPendingAndInCsv) {
  {
    road_test::road road;
    options.info_mode = info_csv;
    use_csv_format();
    csv_header_pending = false;
    EXPECT_EQ(road.run(golden_images::lorom_unknown(), "a.smc").report.rfind("\"a.smc\",", 0), 0u);
  }
  for (const std::uint32_t mode : {1u, 2u, 3u, 4u}) {
    road_test::road road;
    options.info_mode = mode;
    csv_header_pending = true;
    EXPECT_EQ(road.run(golden_images::lorom_unknown(), "a.smc").report.find("Internal Name"), std::string::npos);
    EXPECT_TRUE(csv_header_pending);
  }
}

// Random byte strings, most of them beyond ASCII: the XML escape reads
// UTF-8 as Python's decoder does, one U+FFFD for each broken sequence.
TEST(FormatsParsed, XmlTextDecodesUtf8AsPythonDoes) {
  std::string lines;
  std::uint32_t seed = 0x9E3779B9u;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  const unsigned char picks[] = {0x00, 0x0D, 0x26, 0x3C, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int n = 0; n < 3000; ++n) {
    std::string in(next() % 12, '\0');
    for (auto& c : in) {
      const std::uint32_t r = next();
      c = static_cast<char>(r % 3 == 0 ? picks[(r >> 8) % sizeof picks] : 0x80 + (r >> 8) % 0x80);
    }
    lines += hex(in) + " " + hex(xml_text(in)) + "\n";
  }
  for (const auto& line : parsed("xmltext", lines)) ADD_FAILURE() << line;
}

// The golden files themselves parse as what they claim to be.
TEST(FormatsParsed, GoldenFilesParse) {
  for (const char* stem : {"formats_batch", "formats_hashes"}) {
    const auto read = [&](const char* extension) {
      std::ifstream in(std::string(VEXL_ANALYSIS_GOLDEN_DIR) + "/" + stem + extension, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_FALSE(xml_entries(read(".xml")).empty()) << stem;
    EXPECT_FALSE(html_tables(read(".htm")).empty()) << stem;
    EXPECT_GT(csv_rows(read(".csv")).size(), 1u) << stem;
  }
}

}  // namespace
