// Every digest of random buffers, from empty to 8 MB, against the rhash tool;
// SHA-1, SHA-256 and SHA-512 by each path this processor can run.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "vexl/digest/digest_cpu.h"
#include "vexl/digest/digest_table.h"
#include "vexl/digest/md5.h"

namespace {

// Runs the command through the shell and returns all of its standard output. If popen fails, the
// result is empty, no lines are parsed and the final count check fails.
std::string read_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  std::size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

// rhash's hex is upper-cased so it compares with the upper-case texts the digest code produces.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(DigestAgainstRhash, RandomBuffersOfEdgeAndLargeLengths) {
  if (vexl_test::run_shell("command -v rhash >/dev/null 2>&1") != 0) GTEST_SKIP() << "rhash is not installed";
  // The lengths sit on each side of the 32-, 64- and 128-byte points where block and padding
  // handling change, such as 55/56 and 111/112. A few large sizes go up to 8 MiB.
  const std::vector<std::uint32_t> lengths = {0,   1,   31,  32,  33,  55,  56,   63,    64,     65,
                                              95,  96,  97,  111, 112, 119, 120,  127,   128,    129,
                                              191, 192, 193, 1000, 4096, 65549, 1048583, 3 << 20, 8u << 20};
  vexl_test::temp_dir dir;
  // A fixed seed gives the same bytes on every run.
  std::mt19937 gen(5);
  std::map<std::string, std::vector<unsigned char>> buffers;
  for (std::uint32_t n : lengths) {
    std::vector<unsigned char> data(n);
    for (auto& b : data) b = static_cast<unsigned char>(gen());
    // Each file is named after its length, so rhash's file-name column maps back to a buffer.
    const std::string name = "b" + std::to_string(n);
    vexl_test::write_file(dir.file(name), data);
    buffers[name] = std::move(data);
  }
  // The format prints the name and then the digests in this order, which is the order the loop
  // reads them, not the order of the options.
  const std::string listing = read_command(
      "cd " + vexl_test::shell_quote(dir.path()) +
      " && rhash --md5 --sha1 --sha256 --sha512 --ripemd160 --tiger --whirlpool"
      " -p '%f %{md5} %{ripemd160} %{sha1} %{sha-256} %{sha-512} %{tiger} %{whirlpool}\\n' b*");
  std::istringstream lines(listing);
  std::string name;
  std::size_t checked = 0;
  std::map<std::string, std::size_t> runs;
  while (lines >> name) {
    std::string md5, ripemd, sha1, sha256, sha512, tiger, whirlpool;
    lines >> md5 >> ripemd >> sha1 >> sha256 >> sha512 >> tiger >> whirlpool;
    // ASSERT stops the test on any name rhash prints that is not one of the written files.
    ASSERT_EQ(buffers.count(name), 1u) << name;
    const auto& data = buffers[name];
    const auto n = static_cast<std::uint32_t>(data.size());
    std::uint64_t words[2];
    md5_digest(data.data(), n, words);
    char md5_text[33];
    // The first digest byte is the top byte of words[0], so two zero-padded 16-digit fields
    // rebuild the 32-digit text.
    std::snprintf(md5_text, sizeof md5_text, "%016llX%016llX", static_cast<unsigned long long>(words[0]),
                  static_cast<unsigned long long>(words[1]));
    EXPECT_EQ(md5_text, upper(md5)) << name;
    EXPECT_EQ(digest_hex(data.data(), n, digest_ripemd160), upper(ripemd)) << name;
    using digest_detail::sha_path;
    for (sha_path path : {sha_path::extensions, sha_path::avx2, sha_path::plain}) {
      // When the processor lacks a path, best_sha_path reads back a lower one and the iteration is
      // skipped.
      digest_detail::cap_sha_path(path);
      if (digest_detail::best_sha_path() != path) continue;  // not on this processor
      const char* path_name = path == sha_path::extensions ? "SHA instructions"
                              : path == sha_path::avx2     ? "AVX2 build"
                                                           : "baseline build";
      ++runs[path_name];
      EXPECT_EQ(digest_hex(data.data(), n, digest_sha1), upper(sha1)) << name << ", " << path_name;
      EXPECT_EQ(digest_hex(data.data(), n, digest_sha256), upper(sha256)) << name << ", " << path_name;
      EXPECT_EQ(digest_hex(data.data(), n, digest_sha512), upper(sha512)) << name << ", " << path_name;
    }
    // The cap goes back to the first path tried, so later code is not left on a slower one.
    digest_detail::cap_sha_path(sha_path::extensions);
    EXPECT_EQ(digest_hex(data.data(), n, digest_tiger), upper(tiger)) << name;
    EXPECT_EQ(digest_hex(data.data(), n, digest_whirlpool), upper(whirlpool)) << name;
    ++checked;
  }
  // Every file must have produced one line.
  EXPECT_EQ(checked, lengths.size());
  // The baseline build runs everywhere; the others where the processor has them.
  EXPECT_EQ(runs["baseline build"], lengths.size());
  for (const auto& run : runs) std::printf("SHA path checked: %s\n", run.first.c_str());
}

}  // namespace
