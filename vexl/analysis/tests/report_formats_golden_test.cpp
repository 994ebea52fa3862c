// Whole HTML, CSV and XML reports of synthetic files through analyze_rom,
// byte for byte, against golden files checked by hand against the format
// rules; their values are those of the text golden files of the same
// images (CRC-32 and digests from rhash and zlib).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "vexl/analysis/tests/report_formats_fixture.h"

namespace {

using format_test::format;

std::string golden(const std::string& name) {
  std::ifstream in(std::string(VEXL_ANALYSIS_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With VEXL_GOLDEN_OUT set, what a test made is also left there for review.
void expect_golden(const std::string& actual, const std::string& name) {
  if (const char* dir = std::getenv("VEXL_GOLDEN_OUT"))
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary) << actual;
  EXPECT_EQ(actual, golden(name)) << name;
}

TEST(FormatsGolden, HtmlLogOfFourFiles) {
  expect_golden(format_test::report_run(format::html, format_test::golden_batch()), "formats_batch.htm");
}

TEST(FormatsGolden, CsvOfFourFiles) {
  expect_golden(format_test::report_run(format::csv, format_test::golden_batch()), "formats_batch.csv");
}

TEST(FormatsGolden, XmlOfFourFiles) {
  expect_golden(format_test::report_run(format::xml, format_test::golden_batch()), "formats_batch.xml");
}

// Every digest: the MD5 differs from the record's, so the match is dropped.
const std::vector<format_test::named_file> hashed = {{golden_images::hirom_known_with_block(), "hirom.swc"}};

TEST(FormatsGolden, HtmlWithEveryDigest) {
  expect_golden(format_test::report_run(format::html, hashed, format_test::every_digest), "formats_hashes.htm");
}

TEST(FormatsGolden, CsvWithEveryDigest) {
  expect_golden(format_test::report_run(format::csv, hashed, format_test::every_digest), "formats_hashes.csv");
}

TEST(FormatsGolden, XmlWithEveryDigest) {
  expect_golden(format_test::report_run(format::xml, hashed, format_test::every_digest), "formats_hashes.xml");
}

}  // namespace
