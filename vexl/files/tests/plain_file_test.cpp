// Uncompressed files: the whole file or a file_errors code, nothing between.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/plain_file.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// A plain file has no inner member, so both names are the path itself. The bytes land at the very
// start of the loader setup's buffer.
TEST(PlainFile, LoadsTheExactBytesIntoTheBufferStart) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(0x100000 + 512, 1);
  write_file(dir.file("a.smc"), image);
  rom_file rom = read_plain_file(dir.file("a.smc"));
  EXPECT_EQ(rom.file_name, dir.file("a.smc"));
  EXPECT_EQ(rom.inner_name, dir.file("a.smc"));
  EXPECT_EQ(rom.type, container_type::uncompressed);
  EXPECT_EQ(rom.data, setup.buffer.data());
  EXPECT_EQ(loaded(rom), image);
}

// With a 4096-byte buffer, 4096 bytes load and 4097 fail with exceeds_buffer. An empty file loads
// as size 0 under the default check. Once size_check is plausible_size_check, both the empty and
// the oversized file give implausible_size, so the size check's refusal comes before the buffer
// limit.
TEST(PlainFile, SizesAtTheBufferEdge) {
  loader_setup setup(4096);
  temp_dir dir;
  write_file(dir.file("fits"), make_image(4096, 2));
  EXPECT_EQ(read_plain_file(dir.file("fits")).size, 4096u);
  write_file(dir.file("over"), make_image(4097, 2));
  EXPECT_EQ(error_code([&] { read_plain_file(dir.file("over")); }), file_errors::exceeds_buffer);
  write_file(dir.file("empty"), {});
  EXPECT_EQ(read_plain_file(dir.file("empty")).size, 0u);
  size_check = plausible_size_check;
  EXPECT_EQ(error_code([&] { read_plain_file(dir.file("empty")); }), file_errors::implausible_size);
  EXPECT_EQ(error_code([&] { read_plain_file(dir.file("over")); }), file_errors::implausible_size);
}

// A size check that never refuses, so only the length test against the buffer is left to stop a
// file.
file_errors accept_everything(std::uint32_t) { return file_errors::none; }

// ftruncate makes each file sparse, without writing its length in data. The low 32 bits are 1000,
// 0 and 0xFFFFFFFF. A length cut to 32 bits would make the second file read as empty and succeed
// under accept_everything, so exceeds_buffer there shows the whole 64-bit length is compared.
TEST(PlainFile, FilesOfFourGibibytesOrMoreAreRefusedNotCut) {
  loader_setup setup(0x10000);
  temp_dir dir;
  // Sparse files: the low 32 bits of the first length (1000) would fit.
  for (off_t length : {off_t{0x100000000} + 1000, off_t{0x100000000}, off_t{0x1FFFFFFFF}}) {
    std::string path = dir.file("huge");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, length), 0);
    close(fd);
    size_check = default_size_check;
    EXPECT_EQ(error_code([&] { read_plain_file(path); }), file_errors::exceeds_buffer) << length;
    size_check = plausible_size_check;
    EXPECT_EQ(error_code([&] { read_plain_file(path); }), file_errors::implausible_size) << length;
    size_check = accept_everything;
    EXPECT_EQ(error_code([&] { read_plain_file(path); }), file_errors::exceeds_buffer) << length;
  }
}

// stat measures such an attribute at 4096 bytes, but a read delivers far fewer. The loader must
// turn the short read into extraction_failed instead of returning the bytes it got.
TEST(PlainFile, AReadShorterThanTheMeasuredLengthIsAnError) {
  // A sysfs attribute measures 4096 bytes but delivers a line.
  const char* path = "/sys/devices/system/cpu/online";
  struct stat st;
  if (stat(path, &st) != 0 || st.st_size != 4096) GTEST_SKIP() << "no sysfs attribute to read";
  loader_setup setup(8192);
  EXPECT_EQ(error_code([&] { read_plain_file(path); }), file_errors::extraction_failed);
}

// A missing path gives cannot_open. The 0600 file is then read through error_in_child only where
// root is available, and must also give cannot_open.
TEST(PlainFile, UnreadableInputsCannotBeOpened) {
  loader_setup setup;
  temp_dir dir;
  EXPECT_EQ(error_code([&] { read_plain_file(dir.file("missing")); }), file_errors::cannot_open);
  write_file(dir.file("secret"), make_image(2048, 3));
  chmod(dir.file("secret").c_str(), 0600);
  FILES_TEST_NEED_ROOT();
  EXPECT_EQ(error_in_child([&] { read_plain_file(dir.file("secret")); }, true), file_errors::cannot_open);
}

}  // namespace
