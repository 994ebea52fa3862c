// bzip2 files made by the bzip2 tool at several block sizes.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "vexl/files/bzip2_file.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// Prefixes a shell command with a cd into the test directory, so that relative names such as img
// and img.bz2 are made there.
std::string in_dir(const temp_dir& dir, const std::string& command) {
  return "cd " + shell_quote(dir.path()) + " && " + command;
}

TEST(Bzip2File, EveryBlockSizeLoadsTheExactBytes) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(0x200000 + 512, 1);  // several blocks even at size 9
  write_file(dir.file("img"), image);
  // Each level is one bzip2 block size, and every one must give back the same bytes.
  for (const char* level : {"-9", "-1", "-5"}) {
    sh(in_dir(dir, std::string("bzip2 -c ") + level + " img > img.bz2"));
    rom_file rom = read_bzip2_file(dir.file("img.bz2"));
    EXPECT_EQ(rom.type, container_type::bzip2) << level;
    // The inner name of a bzip2 file is its own path.
    EXPECT_EQ(rom.inner_name, dir.file("img.bz2"));
    EXPECT_EQ(loaded(rom), image) << level;
  }
}

TEST(Bzip2File, ConcatenatedStreamsLoadWholeAsBzip2GivesThem) {
  loader_setup setup;
  temp_dir dir;
  write_file(dir.file("a"), make_image(70000, 2));
  write_file(dir.file("b"), make_image(5000, 3));
  sh(in_dir(dir, "bzip2 -c a > ab.bz2 && bzip2 -c -3 b >> ab.bz2 && bzip2 -dc ab.bz2 > ab.expected"));
  rom_file rom = read_bzip2_file(dir.file("ab.bz2"));
  EXPECT_EQ(loaded(rom), read_file(dir.file("ab.expected")));
  // 70000 + 5000: the second stream's output follows the first's, with nothing dropped between
  // them.
  EXPECT_EQ(rom.size, 75000u);
  // Trailing bytes that start no stream are left aside, as bzip2 -d does.
  sh(in_dir(dir, "printf 'trailing junk' >> ab.bz2"));
  EXPECT_EQ(loaded(read_bzip2_file(dir.file("ab.bz2"))), read_file(dir.file("ab.expected")));
}

// The buffer holds 50000 bytes, so an image of exactly 50000 loads and one of 50001 is refused.
// Two streams of 30000 are refused as well, although each fits alone, because together they make
// 60000.
TEST(Bzip2File, MoreDataThanTheBufferHoldsIsRefusedNotCut) {
  loader_setup setup(50000);
  temp_dir dir;
  write_file(dir.file("a"), make_image(50001, 4));
  write_file(dir.file("fits"), make_image(50000, 4));
  write_file(dir.file("b"), make_image(30000, 5));
  sh(in_dir(dir, "bzip2 -k a fits && bzip2 -c b > ab.bz2 && bzip2 -c b >> ab.bz2"));
  EXPECT_EQ(read_bzip2_file(dir.file("fits.bz2")).size, 50000u);
  EXPECT_EQ(error_code([&] { read_bzip2_file(dir.file("a.bz2")); }), file_errors::exceeds_buffer);
  EXPECT_EQ(error_code([&] { read_bzip2_file(dir.file("ab.bz2")); }), file_errors::exceeds_buffer);
  // The code comes from whichever size check is installed, so swapping the check changes the
  // refusal for the same file.
  size_check = plausible_size_check;
  EXPECT_EQ(error_code([&] { read_bzip2_file(dir.file("a.bz2")); }), file_errors::implausible_size);
}

// A cut stream, bytes that are not bzip2 at all and an empty file all leave the size unknown. Each
// size check refuses that with its own code, while a missing file fails earlier, at the open.
TEST(Bzip2File, DataThatIsNotAWholeStreamCountsAsAnUnknownSize) {
  loader_setup setup;
  temp_dir dir;
  write_file(dir.file("a"), make_image(60000, 6));
  sh(in_dir(dir, "bzip2 -k a"));
  bytes whole = read_file(dir.file("a.bz2"));
  // Dropping the last 10 bytes takes away the stream's end.
  write_file(dir.file("cut.bz2"), bytes(whole.begin(), whole.end() - 10));
  write_file(dir.file("plain.bz2"), make_image(60000, 7));
  write_file(dir.file("empty.bz2"), {});
  for (const char* name : {"cut.bz2", "plain.bz2", "empty.bz2"}) {
    // Set again on each pass, because the line below leaves the plausible check installed.
    size_check = default_size_check;
    EXPECT_EQ(error_code([&] { read_bzip2_file(dir.file(name)); }), file_errors::exceeds_buffer) << name;
    size_check = plausible_size_check;
    EXPECT_EQ(error_code([&] { read_bzip2_file(dir.file(name)); }), file_errors::implausible_size) << name;
  }
  EXPECT_EQ(error_code([&] { read_bzip2_file(dir.file("missing.bz2")); }), file_errors::cannot_open);
}

}  // namespace
