// Choosing the container: by the name's extension, or by the first bytes.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// Archives of one image, made by the real tools under any name.
struct archives {
  temp_dir dir;
  bytes image = make_image(40000, 7);
  // Members are built in declaration order, so dir already exists when raw takes its path from it.
  std::string raw = dir.file("image.bin");
  archives() {
    write_file(raw, image);
    // One image in four containers: zip and gzip at level 9, and bzip2 at block sizes 9 and 5. The
    // size-5 file serves the content test, which recognises only size 9.
    sh("cd " + shell_quote(dir.path()) + " && zip -q -9 z.zip image.bin && gzip -9 -c image.bin > g.gz" +
       " && bzip2 -9 -c image.bin > b9.bz2 && bzip2 -5 -c image.bin > b5.bz2");
  }
  // The target may be absolute or relative to the current directory; both names are shell-quoted.
  void copy_as(const std::string& from, const std::string& to) const {
    sh("cp " + shell_quote(dir.file(from)) + " " + shell_quote(to));
  }
};

struct scoped_cwd {
  std::string old;
  explicit scoped_cwd(const std::string& dir) {
    char buf[4096];
    // When getcwd fails, for instance on a path longer than the 4096-byte buffer, the destructor
    // returns to "/" instead.
    old = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    // A failed chdir is reported, but the test goes on in whatever directory it was in.
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~scoped_cwd() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

// The extension is judged at the end of the whole path. A dot in a directory name does not count,
// game.tar.gz is gzip, and a name of just "zip" is plain.
TEST(LoadByExtension, ExtensionsMatchAtTheEndOfTheWholePathWithoutRegardToCase) {
  loader_setup setup;
  archives a;
  struct {
    std::string name, from;
    container_type type;
  } cases[] = {
      {"game.ZIP", "z.zip", container_type::zip},
      {"game.Zip", "z.zip", container_type::zip},
      {"sub.dir/game.zip", "z.zip", container_type::zip},
      {"game.tar.gz", "g.gz", container_type::gzip},
      {"game.GZ", "g.gz", container_type::gzip},
      {"game.bz2", "b9.bz2", container_type::bzip2},
      {"game.BZ2", "b5.bz2", container_type::bzip2},
      {"game.smc", "image.bin", container_type::uncompressed},
      {"zip", "image.bin", container_type::uncompressed},
  };
  // cp cannot create sub.dir, so it has to exist before the copy into it.
  sh("mkdir " + shell_quote(a.dir.file("sub.dir")));
  for (const auto& c : cases) {
    std::string path = a.dir.file(c.name);
    a.copy_as(c.from, path);
    rom_file rom = load_rom_file(path);
    EXPECT_EQ(rom.type, c.type) << c.name;
    EXPECT_EQ(loaded(rom), a.image) << c.name;
    EXPECT_EQ(rom.file_name, path);
  }
}

// Relative names keep these paths short, and cwd returns to the old directory at the end of the
// test.
TEST(LoadByExtension, ShortPathsAreJudgedByTheirLength) {
  loader_setup setup;
  archives a;
  scoped_cwd cwd(a.dir.path());
  // Four characters: ".gz" counts, ".zip" is the whole path and does not.
  a.copy_as("g.gz", "x.gz");
  EXPECT_EQ(load_rom_file("x.gz").type, container_type::gzip);
  a.copy_as("image.bin", ".zip");
  EXPECT_EQ(load_rom_file(".zip").type, container_type::uncompressed);
  a.copy_as("image.bin", ".gz");
  EXPECT_EQ(load_rom_file(".gz").type, container_type::uncompressed);
  a.copy_as("image.bin", "gz");
  EXPECT_EQ(load_rom_file("gz").type, container_type::uncompressed);
}

TEST(LoadByExtension, TheChosenLoaderFailsAloneWithItsOwnCode) {
  loader_setup setup;
  archives a;
  // A plain image under a zip name is not tried as a plain file.
  a.copy_as("image.bin", a.dir.file("plain.zip"));
  EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file("plain.zip")); }), file_errors::no_valid_member);
  // Missing files: plain, gzip and bzip2 say 1, zip says 4.
  EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file("none.smc")); }), file_errors::cannot_open);
  EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file("none.gz")); }), file_errors::cannot_open);
  EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file("none.bz2")); }), file_errors::cannot_open);
  EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file("none.zip")); }), file_errors::no_valid_member);
}

// With by_extension 0 the first bytes decide. Every name ends in .smc, so an extension could only
// ever point to a plain file.
TEST(LoadByContent, SignaturesDecideWhateverTheName) {
  loader_setup setup;
  by_extension = 0;
  archives a;
  struct {
    std::string from;
    container_type type;
  } cases[] = {
      {"z.zip", container_type::zip},
      {"g.gz", container_type::gzip},
      {"b9.bz2", container_type::bzip2},
      {"image.bin", container_type::uncompressed},
  };
  for (const auto& c : cases) {
    std::string path = a.dir.file("renamed_" + c.from + ".smc");
    a.copy_as(c.from, path);
    rom_file rom = load_rom_file(path);
    EXPECT_EQ(rom.type, c.type) << c.from;
    EXPECT_EQ(loaded(rom), a.image) << c.from;
  }
  // A plain image named .zip is plain here.
  a.copy_as("image.bin", a.dir.file("plain.zip"));
  EXPECT_EQ(load_rom_file(a.dir.file("plain.zip")).type, container_type::uncompressed);
}

// Block size 5 is not recognised by content, so the file loads as plain and the image is the
// compressed bytes themselves.
TEST(LoadByContent, OnlyBlockSizeNineBzip2IsRecognised) {
  loader_setup setup;
  by_extension = 0;
  archives a;
  std::string path = a.dir.file("five.bz2");
  a.copy_as("b5.bz2", path);
  rom_file rom = load_rom_file(path);
  EXPECT_EQ(rom.type, container_type::uncompressed);
  EXPECT_EQ(loaded(rom), vexl_test::read_file(a.dir.file("b5.bz2")));
}

TEST(LoadByContent, GzipWithReservedFlagBitsIsNotGzip) {
  loader_setup setup;
  by_extension = 0;
  temp_dir dir;
  bytes data = make_image(5000, 3);
  // Gzip magic and the deflate method, but with a flag bit that gzip reserves, so the content
  // check refuses it and the whole file loads as plain.
  data[0] = 0x1F, data[1] = 0x8B, data[2] = 0x08, data[3] = 0x20;
  write_file(dir.file("x"), data);
  rom_file rom = load_rom_file(dir.file("x"));
  EXPECT_EQ(rom.type, container_type::uncompressed);
  EXPECT_EQ(loaded(rom), data);
}

TEST(LoadByContent, FilesShorterThanTheSignatureWindowHaveNoSize) {
  loader_setup setup;
  by_extension = 0;
  temp_dir dir;
  write_file(dir.file("pk3"), {0x50, 0x4B, 0x03});
  // Three bytes are too few to test for the zip signature, so the file is treated as having an
  // unknown size, and each check refuses that with its own code.
  EXPECT_EQ(error_code([&] { load_rom_file(dir.file("pk3")); }), file_errors::exceeds_buffer);
  size_check = plausible_size_check;
  EXPECT_EQ(error_code([&] { load_rom_file(dir.file("pk3")); }), file_errors::implausible_size);
  // Four bytes are enough for the zip signature; the zip loader then fails.
  write_file(dir.file("pk4"), {0x50, 0x4B, 0x03, 0x04});
  EXPECT_EQ(error_code([&] { load_rom_file(dir.file("pk4")); }), file_errors::no_valid_member);
  EXPECT_EQ(error_code([&] { load_rom_file(dir.file("missing")); }), file_errors::cannot_open);
}

// With a 100000-byte buffer, the default accepts every size from 0 up to the buffer's size. It
// refuses everything above that, up to the 32-bit maximum.
TEST(SizeCheck, DefaultRefusesOnlyWhatDoesNotFit) {
  loader_setup setup(100000);
  EXPECT_EQ(default_size_check(0), file_errors::none);
  EXPECT_EQ(default_size_check(100000), file_errors::none);
  EXPECT_EQ(default_size_check(100001), file_errors::exceeds_buffer);
  EXPECT_EQ(default_size_check(0xFFFFFFFFu), file_errors::exceeds_buffer);
}

// The buffer holds 30000 bytes, and every container holds the 40000-byte image, so each load must
// be refused.
TEST(SizeCheck, EveryLoaderThrowsTheInstalledChecksCode) {
  loader_setup setup(30000);
  archives a;  // a 40000-byte image: larger than this buffer
  for (const char* name : {"image.bin", "z.zip", "g.gz", "b9.bz2"}) {
    size_check = default_size_check;
    // The zip loader gives no_valid_member when the check refuses its only member, whichever check
    // is installed. It never passes the check's own code through.
    const bool zip = std::string(name) == "z.zip";
    const file_errors expected_default = zip ? file_errors::no_valid_member : file_errors::exceeds_buffer;
    EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file(name)); }), expected_default) << name;
    size_check = plausible_size_check;
    const file_errors expected_plausible = zip ? file_errors::no_valid_member : file_errors::implausible_size;
    EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file(name)); }), expected_plausible) << name;
  }
}

// A check that refuses nothing: the loaders must still stop at the buffer's real size.
file_errors accept_everything(std::uint32_t) { return file_errors::none; }

TEST(SizeCheck, AWrongCheckStillCannotOverrunTheBuffer) {
  loader_setup setup(30000);
  size_check = accept_everything;
  archives a;
  // Plain, gzip and bzip2 still stop at the 30000-byte buffer with exceeds_buffer, even though the
  // check let the size through.
  for (const char* name : {"image.bin", "g.gz", "b9.bz2"})
    EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file(name)); }), file_errors::exceeds_buffer) << name;
  // The zip loader still finds no member it can take, with this check as with the others.
  EXPECT_EQ(error_code([&] { load_rom_file(a.dir.file("z.zip")); }), file_errors::no_valid_member);
}

}  // namespace
