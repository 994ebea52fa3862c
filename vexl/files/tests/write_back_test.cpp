// Writing images back: the real tools accept what is written, and a failed
// write leaves the user's file exactly as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <unzip.h>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/tests/test_images.h"
#include "vexl/files/write_rom.h"
#include "vexl/files/zip_file.h"

using namespace files_test;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// The record points into the caller's vector without copying, so that vector must outlive it and
// keep its size. The size is cut to 32 bits.
rom_file record(const std::string& path, const std::string& inner, bytes& data, container_type type) {
  rom_file rom;
  rom.file_name = path;
  rom.inner_name = inner;
  rom.size = static_cast<std::uint32_t>(data.size());
  rom.type = type;
  rom.data = data.data();
  return rom;
}

struct written_kind {
  container_type type;
  const char* name;
  const char* test;     // the tool's own integrity test
  const char* extract;  // the tool's extraction to standard output
};

// The uncompressed kind's test, "true", always passes, and its extraction, "cat", returns the file
// as it is.
const written_kind kinds[] = {
    {container_type::uncompressed, "w.smc", "true", "cat"},
    {container_type::zip, "w.zip", "unzip -tq", "unzip -p"},
    {container_type::gzip, "w.gz", "gzip -t", "gzip -dc"},
    {container_type::bzip2, "w.bz2", "bzip2 -t", "bzip2 -dc"},
    {container_type::zrk, "w.zrk", ZRK_ORACLE_TOOL " -t", ZRK_ORACLE_TOOL},
};

#if defined(__SANITIZE_ADDRESS__)
// Set when the compiler defines __SANITIZE_ADDRESS__, which GCC does under AddressSanitizer.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(WriteBack, TheRealToolsAcceptWhatIsWritten) {
  temp_dir dir;
  // Sizes 0, 1 and a little over a MiB are tried. The inner name carries directories. Each written
  // file must pass its tool's integrity test and extract to exactly the image.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{0x100000 + 512}}) {
    bytes image = make_image(size, 1);
    for (const auto& k : kinds) {
      // Unoptimised, the LZMA encoder takes seconds per megabyte.
      if (sanitized && k.type == container_type::zrk && size > 1) continue;
      std::string path = dir.file(k.name);
      write_rom_file(record(path, "some/dir/Game.smc", image, k.type));
      std::string q = shell_quote(path);
      sh(std::string(k.test) + " " + q);
      sh(std::string(k.extract) + " " + q + " > " + shell_quote(dir.file("out")));
      EXPECT_EQ(read_file(dir.file("out")), image) << k.name << " size " << size;
    }
  }
}

TEST(WriteBack, WhatIsWrittenLoadsAgain) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(0x80000, 2);
  // Each kind is written, then loaded back, and must report the same container type and the same
  // bytes.
  for (const auto& k : kinds) {
    write_rom_file(record(dir.file(k.name), "dir/Game.smc", image, k.type));
    rom_file rom = load_rom_file(dir.file(k.name));
    EXPECT_EQ(rom.type, k.type);
    EXPECT_EQ(loaded(rom), image) << k.name;
  }
  // The gzip header carries no name, so the path minus ".gz" stands in.
  EXPECT_EQ(load_rom_file(dir.file("w.gz")).inner_name, dir.file("w"));
  // For a zip the inner name is only the last part of the written name "dir/Game.smc".
  EXPECT_EQ(load_rom_file(dir.file("w.zip")).inner_name, "Game.smc");
}

TEST(WriteBack, AZipHoldsOneUndatedMemberNamedByTheLastPartOfTheName) {
  loader_setup setup;
  temp_dir dir;
  bytes other = make_image(1000, 3), image = make_image(5000, 4);
  write_file(dir.file("a.txt"), other);
  // d/Game.smc is a copy of a.txt, so both members have 1000 bytes.
  sh("mkdir " + shell_quote(dir.file("d")) + " && cp " + shell_quote(dir.file("a.txt")) + " " +
     shell_quote(dir.file("d/Game.smc")));
  sh("cd " + shell_quote(dir.path()) + " && zip -q many.zip a.txt d/Game.smc");
  rom_file rom = load_rom_file(dir.file("many.zip"));
  EXPECT_EQ(rom.inner_name, "a.txt");  // the first of two equal sizes
  rom.inner_name = "d/Game.smc";
  // The new image goes into the loader's buffer and only rom.size changes. The last check shows
  // that the rewritten zip holds these 5000 bytes.
  std::copy(image.begin(), image.end(), setup.buffer.begin());
  rom.size = static_cast<std::uint32_t>(image.size());
  write_zip_file(rom);

  unzFile z = unzOpen(dir.file("many.zip").c_str());
  ASSERT_NE(z, nullptr);
  unz_global_info global;
  ASSERT_EQ(unzGetGlobalInfo(z, &global), UNZ_OK);
  // The rewrite keeps one member and drops a.txt. That member's name is the last part of
  // "d/Game.smc", and it has a zero DOS date, zero external attributes and deflate as its method.
  EXPECT_EQ(global.number_entry, 1u);
  ASSERT_EQ(unzGoToFirstFile(z), UNZ_OK);
  unz_file_info info;
  char name[256];
  ASSERT_EQ(unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_STREQ(name, "Game.smc");
  EXPECT_EQ(info.dosDate, 0u);
  EXPECT_EQ(info.external_fa, 0u);
  EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED));
  unzClose(z);
  EXPECT_EQ(loaded(load_rom_file(dir.file("many.zip"))), image);
}

TEST(WriteBack, ARewrittenFileKeepsItsPermissionsAndLinks) {
  temp_dir dir;
  bytes old_image = make_image(3000, 5), image = make_image(4000, 6);
  write_file(dir.file("real.smc"), old_image);
  chmod(dir.file("real.smc").c_str(), 0640);
  ASSERT_EQ(symlink("real.smc", dir.file("link.smc").c_str()), 0);
  // Writing through the symbolic link must replace the target's contents and keep link.smc a link.
  // The target must keep its 0640 mode, and no other names may appear in the directory.
  write_rom_file(record(dir.file("link.smc"), "link.smc", image, container_type::uncompressed));
  struct stat st;
  ASSERT_EQ(lstat(dir.file("link.smc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(dir.file("real.smc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(dir.file("real.smc")), image);
  EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"link.smc", "real.smc"}));
}

TEST(WriteBack, KindsAboveTheKnownOnesAreWrittenPlain) {
  temp_dir dir;
  bytes image = make_image(2000, 7);
  // 9 is above the known kinds, so the bytes are written as they are. The bzip2 call that follows
  // checks save_rom_file with a known kind.
  save_rom_file(dir.file("x.smc"), "x.smc", static_cast<std::uint32_t>(image.size()), image.data(),
                static_cast<container_type>(9));
  EXPECT_EQ(read_file(dir.file("x.smc")), image);
  save_rom_file(dir.file("x.bz2"), "x.bz2", static_cast<std::uint32_t>(image.size()), image.data(),
                container_type::bzip2);
  sh("bzip2 -t " + shell_quote(dir.file("x.bz2")));
}

TEST(WriteBack, RarAnd7ZipImagesAreWrittenAsZrk) {
  temp_dir dir;
  bytes image = make_image(4000, 9);
  for (container_type t : {container_type::rar, container_type::seven_zip}) {
    // a.rar is rewritten with other bytes each round, so each write replaces an existing file. The
    // result must be readable by the zrk tool whatever the file's name says.
    write_file(dir.file("a.rar"), make_image(3000, 8));
    write_rom_file(record(dir.file("a.rar"), "d/a.smc", image, t));
    sh(ZRK_ORACLE_TOOL " " + shell_quote(dir.file("a.rar")) + " > " + shell_quote(dir.file("out")));
    EXPECT_EQ(read_file(dir.file("out")), image);
  }
}

// The failures below must leave the original whole and no stray file.
void expect_untouched(const temp_dir& dir, const std::string& name, const bytes& original,
                      const std::vector<std::string>& entries) {
  // The list of names is compared too, so a leftover temporary file shows as an extra entry.
  EXPECT_EQ(read_file(dir.file(name)), original) << name;
  EXPECT_EQ(dir_entries(dir.path()), entries) << name;
}

TEST(WriteBackFailure, AFullDiskMidwayLeavesTheOriginalWhole) {
  temp_dir dir;
  bytes original = make_image(200000, 10);
  // The child's file size limit is 300000 bytes. The 200000-byte original fits, but a million
  // random bytes exceed it even compressed, so every kind, the uncompressed one included, hits it
  // partway. The child ignores SIGXFSZ, so the write fails rather than killing the child. Each
  // file is removed afterwards so the next round starts with one name.
  bytes image = random_bytes(1000000, 11);  // compresses to more than the limit below
  for (const auto& k : kinds) {
    write_file(dir.file(k.name), original);
    const file_errors code =
        error_in_child([&] { write_rom_file(record(dir.file(k.name), "g.smc", image, k.type)); }, false, 300000);
    EXPECT_EQ(code, file_errors::write_failed) << k.name;
    expect_untouched(dir, k.name, original, {k.name});
    ::unlink(dir.file(k.name).c_str());
  }
}

TEST(WriteBackFailure, AnUnwritableDirectoryLeavesTheOriginalWhole) {
  FILES_TEST_NEED_ROOT();
  temp_dir dir;
  bytes original = make_image(5000, 12), image = make_image(6000, 13);
  for (const auto& k : kinds) {
    // The file is the user's and writable; its directory is not.
    write_file(dir.file(k.name), original);
    // The child runs as user 65534, which owns the file but not the directory, so it can write the
    // file but cannot add names beside it. The test still expects write_failed and the original
    // intact.
    give_to_nobody(dir.file(k.name));
    const file_errors code =
        error_in_child([&] { write_rom_file(record(dir.file(k.name), "g.smc", image, k.type)); }, true);
    EXPECT_EQ(code, file_errors::write_failed) << k.name;
    expect_untouched(dir, k.name, original, {k.name});
    ::unlink(dir.file(k.name).c_str());
  }
}

TEST(WriteBackFailure, MissingDirectoryOrADirectoryInTheWay) {
  temp_dir dir;
  bytes image = make_image(6000, 14);
  sh("mkdir " + shell_quote(dir.file("in_the_way")) + " && touch " + shell_quote(dir.file("in_the_way/keep")));
  for (const auto& k : kinds) {
    // A path under missing directories and a path that is a directory must both fail without
    // creating anything or touching "keep".
    EXPECT_EQ(error_code([&] { write_rom_file(record(dir.file("no/such/dir/x"), "x", image, k.type)); }), file_errors::write_failed);
    EXPECT_EQ(error_code([&] { write_rom_file(record(dir.file("in_the_way"), "x", image, k.type)); }), file_errors::write_failed);
    EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"in_the_way"});
    EXPECT_EQ(dir_entries(dir.file("in_the_way")), std::vector<std::string>{"keep"});
  }
}

TEST(WriteBack, AHomebrewRomSurvivesEveryContainer) {
  std::string path = vexl_test::shared_path("fixtures/roms/dizworld.sfc");
  VEXL_NEED_SHARED(path);
  loader_setup setup;
  temp_dir dir;
  // A real image from the shared data. For each kind it must come back out through the outside
  // tool and also load back through load_rom_file.
  bytes image = read_file(path);
  for (const auto& k : kinds) {
    write_rom_file(record(dir.file(k.name), "dizworld.sfc", image, k.type));
    sh(std::string(k.extract) + " " + shell_quote(dir.file(k.name)) + " > " + shell_quote(dir.file("out")));
    EXPECT_EQ(read_file(dir.file("out")), image) << k.name;
    EXPECT_EQ(loaded(load_rom_file(dir.file(k.name))), image) << k.name;
  }
}

}  // namespace
