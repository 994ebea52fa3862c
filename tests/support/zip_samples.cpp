/*
 * Drives two Python scripts through the shell. One builds the sample archives from an image
 * written to a scratch file; the other lists an archive's stored bytes into a scratch file that is
 * read back line by line. The interpreter path is looked up once and reused by both. hex_of and
 * listed_names let the comparison pick out the image member's line, and every difference is
 * reported as a non-fatal test failure.
 */
#include "tests/support/zip_samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"

namespace vexl_test {

namespace {

// The interpreter that "python3" starts, found once: a version manager's
// shim in front of it costs most of each short run.
const std::string& python() {
  // A static local is initialised on the first call only. When the probe fails or prints nothing,
  // plain "python3" is used instead.
  static const std::string path = [] {
    temp_dir io;
    if (run_shell("python3 -c 'import sys; print(sys.executable)' > " + io.file("path")) != 0)
      return std::string("python3");
    auto text = read_file(io.file("path"));
    std::string found(text.begin(), text.end());
    while (!found.empty() && found.back() == '\n') found.pop_back();
    // The path is quoted because it is pasted straight into shell command lines.
    return found.empty() ? std::string("python3") : shell_quote(found);
  }();
  return path;
}

}  // namespace

bool make_zip_samples(const std::string& dir, const std::vector<unsigned char>& image) {
  temp_dir io;
  write_file(io.file("image"), image);
  // Success means only that the maker script exited with 0.
  return run_shell(python() + " " + shell_quote(source_path("tools/make_zip_samples.py")) + " " +
                   shell_quote(dir) + " " + shell_quote(io.file("image"))) == 0;
}

std::vector<std::string> zip_listing(const std::string& archive) {
  temp_dir io;
  // A listing script that fails gives an empty result, the same answer as an archive that cannot
  // be listed.
  if (run_shell(python() + " " + shell_quote(source_path("tests/support/zip_listing.py")) + " " + shell_quote(archive) +
                " > " + io.file("listing")) != 0)
    return {};
  const auto text = read_file(io.file("listing"));
  std::istringstream in(std::string(text.begin(), text.end()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string listed_names(const std::string& line) {
  // Cuts the line at its second space, keeping the two hex name fields; for example "6162 6162 12
  // ..." gives "6162 6162". A line with fewer than two spaces is returned whole, because npos + 1
  // wraps to 0.
  const auto second = line.find(' ', line.find(' ') + 1);
  return line.substr(0, second);
}

std::vector<std::size_t> lines_other_than_the_image_kept(const std::vector<std::string>& before,
                                                         const std::vector<std::string>& after,
                                                         const std::string& image_member) {
  EXPECT_EQ(after.size(), before.size());
  // A length mismatch has already been reported, and there is no line-by-line pairing to check.
  if (after.size() != before.size() || after.empty()) return {};
  EXPECT_EQ(after[0], before[0]) << "archive comment";
  // Both the stored name and the local name must be the image member's name for a line to count as
  // the image's line.
  const std::string image_names = hex_of(image_member) + " " + hex_of(image_member);
  std::vector<std::size_t> image_lines;
  for (std::size_t i = 1; i < after.size(); ++i) {
    if (listed_names(after[i]) == image_names)
      image_lines.push_back(i);
    else
      EXPECT_EQ(after[i], before[i]) << "member " << i;
  }
  return image_lines;
}

std::string hex_of(const std::string& text) {
  std::string hex;
  char digits[3];
  for (unsigned char c : text) {
    // The buffer holds two digits plus the terminating NUL. Reading the text as unsigned char
    // makes 0xE9 print as "e9" rather than as a sign-extended value.
    std::snprintf(digits, sizeof digits, "%02x", c);
    hex += digits;
  }
  return hex;
}

}  // namespace vexl_test
