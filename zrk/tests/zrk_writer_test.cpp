// The writer's layout on disk, its refusals, and that it never loses the
// file at its path: the archive takes that place only once it is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "zrk/tests/zrk_oracle.h"
#include "zrk/tests/zrk_test_archives.h"
#include "zrk/zrk_writer.h"

namespace {

using zrk_test::bytes;
using ZRK::zrk_errors;
using zrk_test::error_of;
using zrk_test::test_member;

std::uint32_t be32_at(const bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

zrk_oracle::archive parse(const std::string& path) {
  zrk_oracle::archive a;
  std::string error;
  EXPECT_TRUE(zrk_oracle::read_archive(vexl_test::read_file(path), a, error)) << error;
  return a;
}

TEST(ZrkWriter, ASolidArchiveOfOneImage) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("game.zrk");
  const bytes image = lzma_test::rom_like_image(300000, 1);
  zrk_test::write_archive(path, 2, 0, {{"game.smc", image, ""}});
  const bytes file = vexl_test::read_file(path);

  const bytes header = {'Z', 'R', 'K', 0x00, 'N', 0x01, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
  // One block whose length field holds its stored length, not the image's.
  const std::uint32_t n = be32_at(file, 10);
  EXPECT_LT(n, image.size());
  EXPECT_EQ(file[14], 0x5D);
  // 32 MiB halved while the half still reaches the image's size.
  EXPECT_EQ(be32_at(file, 15), 0x80000u);
  // Then the raw table of one entry with an empty comment, and its length.
  const std::uint32_t table = be32_at(file, file.size() - 4);
  EXPECT_EQ(table, 9 + 1 + 12u);
  EXPECT_EQ(file.size(), 10 + 4 + n + 4 + table + 4);
  const std::size_t t = 10 + 8 + n;
  EXPECT_EQ(std::string(file.begin() + t, file.begin() + t + 10), std::string("game.smc\0\0", 10));
  EXPECT_EQ(be32_at(file, t + 10), image.size());

  zrk_oracle::archive a = parse(path);
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_TRUE(a.members[0].data == image);
}

TEST(ZrkWriter, ChunkedBlocksAndTheirBorders) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("c.zrk");
  const std::uint32_t c = 0x2000;
  const bytes data = lzma_test::text_bytes(2 * c + 1, 2);
  // 2C + 1 bytes over two members: three blocks, the last holding one byte.
  zrk_test::write_archive(path, 1, c, {{"a", bytes(data.begin(), data.begin() + 5000), ""},
                                       {"b", bytes(data.begin() + 5000, data.end()), ""}});
  zrk_oracle::archive a = parse(path);
  EXPECT_EQ(a.chunk_size, c);
  ASSERT_EQ(a.blocks.size(), 3u);
  for (const bytes& b : a.blocks) EXPECT_LE(b.size(), c);
  // Exactly 2C bytes: two blocks, no partial one.
  zrk_test::write_archive(path, 1, c, {{"a", bytes(data.begin(), data.end() - 1), ""}});
  EXPECT_EQ(parse(path).blocks.size(), 2u);
  // Empty members take a table entry and no block.
  zrk_test::write_archive(path, 1, c, {{"e", {}, ""}, {"f", {}, ""}});
  a = parse(path);
  EXPECT_EQ(a.blocks.size(), 0u);
  EXPECT_EQ(a.members.size(), 2u);
  const std::vector<test_member> empty_and_one = {{"e", {}, ""}, {"one", {9}, ""}};
  zrk_test::write_archive(path, 1, c, empty_and_one);
  EXPECT_EQ(parse(path).blocks.size(), 1u);
  zrk_test::expect_reads_back(path, empty_and_one, "empty and one");
}

TEST(ZrkWriter, AChunkThatDoesNotCompressFailsAndLeavesTheOldFile) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("r.zrk");
  const bytes old = {1, 2, 3};
  vexl_test::write_file(path, old);
  const bytes noise = lzma_test::random_bytes(0x3000, 3);
  EXPECT_EQ(error_of([&] { zrk_test::write_archive(path, 0, 0x1000, {{"noise", noise, ""}}); }),
            zrk_errors::encode_failed);
  EXPECT_EQ(vexl_test::read_file(path), old);
  EXPECT_EQ(zrk_test::dir_entries(dir.path()), std::vector<std::string>{"r.zrk"});
  // The same bytes in one solid block are stored, a little larger than they are.
  zrk_test::write_archive(path, 0, 0, {{"noise", noise, ""}});
  zrk_test::expect_reads_back(path, {{"noise", noise, ""}}, "solid noise");
}

TEST(ZrkWriter, RefusalsLeaveNothingBehind) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("x.zrk");
  const bytes data(100, 1);
  EXPECT_EQ(error_of([&] { ZRK::zrk_writer w(path.c_str(), -1, 0); }), zrk_errors::encode_failed);
  EXPECT_EQ(error_of([&] { ZRK::zrk_writer w(path.c_str(), 4, 0); }), zrk_errors::encode_failed);
  EXPECT_EQ(error_of([&] { ZRK::zrk_writer w(path.c_str(), 2, ZRK::max_chunk_size + 1); }), zrk_errors::corrupt);
  EXPECT_EQ(error_of([&] { ZRK::zrk_writer w(dir.file("no/such/dir.zrk").c_str(), 2, 0); }), zrk_errors::cannot_create);
  for (int kind = 0; kind < 4; ++kind) {
    std::optional<zrk_errors> error = error_of([&] {
      ZRK::zrk_writer w(path.c_str(), 0, kind % 2 ? 0x1000 : 0);
      w.add_file("fine", data.data(), 100, 0, "");
      if (kind < 2) w.add_file("", data.data(), 100, 0, "");  // a name is needed
      else w.add_file("big", data.data(), ZRK::max_total_size - 99, 0, "");  // 100 + this pass 32 bits
    });
    EXPECT_EQ(error, zrk_errors::corrupt) << kind;
  }
  EXPECT_TRUE(zrk_test::dir_entries(dir.path()).empty());

  // After a failure, and after finishing, nothing more is accepted.
  ZRK::zrk_writer w(path.c_str(), 0, 0);
  EXPECT_EQ(error_of([&] { w.add_file(nullptr, data.data(), 100, 0, ""); }), zrk_errors::corrupt);
  EXPECT_EQ(error_of([&] { w.add_file("a", data.data(), 100, 0, ""); }), zrk_errors::cannot_open);
  EXPECT_EQ(error_of([&] { w.finish(); }), zrk_errors::cannot_open);
  ZRK::zrk_writer done(path.c_str(), 0, 0);
  done.add_file("a", data.data(), 100, 0, nullptr);
  done.finish();
  EXPECT_EQ(error_of([&] { done.finish(); }), zrk_errors::cannot_open);
  EXPECT_EQ(error_of([&] { done.add_file("b", data.data(), 100, 0, ""); }), zrk_errors::cannot_open);
  EXPECT_EQ(zrk_test::dir_entries(dir.path()), std::vector<std::string>{"x.zrk"});
}

TEST(ZrkWriter, TheOldFileStaysUntilTheArchiveIsComplete) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("g.zrk");
  const bytes old = {'o', 'l', 'd'};
  const bytes image = lzma_test::rom_like_image(20000, 4);
  vexl_test::write_file(path, old);
  {
    ZRK::zrk_writer w(path.c_str(), 1, 0);
    w.add_file("g.smc", image.data(), 20000, 0, "");
    EXPECT_EQ(vexl_test::read_file(path), old);
    EXPECT_EQ(zrk_test::dir_entries(dir.path()).size(), 2u);  // the new file beside it
    // Destroyed without finishing: the new file goes, the old one stays.
  }
  EXPECT_EQ(vexl_test::read_file(path), old);
  EXPECT_EQ(zrk_test::dir_entries(dir.path()), std::vector<std::string>{"g.zrk"});

  // Finished: the archive replaces the file through a link, keeping the
  // link and the file's permission bits.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink("g.zrk", dir.file("link.zrk").c_str()), 0);
  zrk_test::write_archive(dir.file("link.zrk"), 1, 0, {{"g.smc", image, ""}});
  struct stat st;
  ASSERT_EQ(lstat(dir.file("link.zrk").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  zrk_test::expect_reads_back(path, {{"g.smc", image, ""}}, "through the link");
  EXPECT_EQ(zrk_test::dir_entries(dir.path()), (std::vector<std::string>{"g.zrk", "link.zrk"}));
}

TEST(ZrkWriter, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("f.zrk");
  const bytes old(5000, 0xAA);
  vexl_test::write_file(path, old);
  const bytes noise = lzma_test::random_bytes(200000, 5);
  for (std::uint32_t chunk : {0u, 0x10000u}) {
    // Room for the header and a little more: the block write fails; random
    // chunks do not fit either way. The child exits 1 when it got `expected`.
    const zrk_errors expected =
        chunk == 0 ? zrk_errors::cannot_create : zrk_errors::encode_failed;
    int got_expected = zrk_test::in_child(
        [&] {
          return error_of([&] {
            ZRK::zrk_writer w(path.c_str(), 0, chunk);
            w.add_file("n", noise.data(), static_cast<std::uint32_t>(noise.size()), 0, "");
            w.finish();
          }) == expected;
        },
        false, 100000);
    EXPECT_EQ(got_expected, 1) << chunk;
    EXPECT_EQ(vexl_test::read_file(path), old);
    EXPECT_EQ(zrk_test::dir_entries(dir.path()), std::vector<std::string>{"f.zrk"});
  }
  const bytes text = lzma_test::text_bytes(400000, 6);
  int got_expected = zrk_test::in_child(
      [&] {
        return error_of([&] { zrk_test::write_archive(path, 0, 0x8000, {{"t", text, ""}}); }) ==
               zrk_errors::cannot_create;
      },
      false, 20000);
  EXPECT_EQ(got_expected, 1);
  EXPECT_EQ(vexl_test::read_file(path), old);
  EXPECT_EQ(zrk_test::dir_entries(dir.path()), std::vector<std::string>{"f.zrk"});
}

TEST(ZrkWriter, AnUnwritableDirectoryIsRefusedAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  vexl_test::temp_dir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.file("u.zrk");
  const bytes old = {1};
  vexl_test::write_file(path, old);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);  // the file is theirs, the directory is not
  int got_expected = zrk_test::in_child(
      [&] { return error_of([&] { ZRK::zrk_writer w(path.c_str(), 2, 0); }) == zrk_errors::cannot_create; },
      true);
  EXPECT_EQ(got_expected, 1);
  EXPECT_EQ(vexl_test::read_file(path), old);
  EXPECT_EQ(zrk_test::dir_entries(dir.path()), std::vector<std::string>{"u.zrk"});
}

}  // namespace
