// gzip files made by the gzip tool and by zlib with chosen header fields.
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/temp_dir.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/gzip_file.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// One gzip member with the header fields given (empty: left out).
bytes gzip_member(const bytes& data, const std::string& name, const bytes& extra) {
  // Window bits of 31 ask zlib for a gzip wrapper, which deflateSetHeader needs before it accepts
  // the header fields below.
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header h{};
  // The stored name must end in a zero byte, so it is copied with one added; the gz_header then
  // points into this local copy, which lives until deflate is done.
  bytes name_z(name.begin(), name.end());
  name_z.push_back(0);
  // The extra field is pointed to through a non-const pointer, so a mutable copy is made instead
  // of casting away the argument's const.
  bytes extra_copy = extra;
  // An empty name leaves the field unset, so the member carries no stored name at all rather than
  // an empty one.
  if (!name.empty()) h.name = name_z.data();
  if (!extra.empty()) {
    h.extra = extra_copy.data();
    h.extra_len = static_cast<uInt>(extra.size());
  }
  EXPECT_EQ(deflateSetHeader(&s, &h), Z_OK);
  // Room is added beyond deflateBound for the name, the extra field and some slack, so that the
  // single Z_FINISH call below can write the whole member at once.
  bytes out(deflateBound(&s, data.size()) + name.size() + extra.size() + 64);
  s.next_in = const_cast<unsigned char*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  // Only the bytes deflate actually wrote are kept.
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string in_dir(const temp_dir& dir, const std::string& command) {
  // Only the directory is quoted; the command itself goes to the shell as written.
  return "cd " + shell_quote(dir.path()) + " && " + command;
}

TEST(GzipFile, WithAndWithoutAStoredName) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(300000, 1);
  write_file(dir.file("Game (U).smc"), image);
  // gzip -9 stores the source name in the header, while -n leaves it out; the second file also has
  // an upper-case suffix.
  sh(in_dir(dir, "gzip -9 -c 'Game (U).smc' > named.gz && gzip -n -c 'Game (U).smc' > anon.GZ"));

  rom_file named = read_gzip_file(dir.file("named.gz"));
  EXPECT_EQ(named.inner_name, "Game (U).smc");
  EXPECT_EQ(named.type, container_type::gzip);
  EXPECT_EQ(loaded(named), image);

  rom_file anon = read_gzip_file(dir.file("anon.GZ"));
  // Without a stored name the inner name is the file's own path with the ".GZ" suffix dropped,
  // whatever its case.
  EXPECT_EQ(anon.inner_name, dir.file("anon"));
  EXPECT_EQ(loaded(anon), image);

  sh(in_dir(dir, "cp anon.GZ anon.bin"));
  // A suffix other than .gz is kept, so the whole path becomes the inner name.
  EXPECT_EQ(read_gzip_file(dir.file("anon.bin")).inner_name, dir.file("anon.bin"));
}

TEST(GzipFile, HeaderFieldsAreFollowedToTheStoredName) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(20000, 2);
  // Each case gives the stored name and extra field to write and the inner name the reader should
  // report.
  struct {
    std::string name;
    bytes extra;
    std::string expected;
  } cases[] = {
      {"stored.smc", bytes(300, 0xAB), "stored.smc"},
      {"", bytes(17, 0x00), dir.file("x")},
      {std::string(300, 'n'), {}, std::string(255, 'n')},
  };
  for (const auto& c : cases) {
    // The same file name is rewritten for each case, so each read sees only that case's member.
    write_file(dir.file("x.gz"), gzip_member(image, c.name, c.extra));
    rom_file rom = read_gzip_file(dir.file("x.gz"));
    EXPECT_EQ(rom.inner_name, c.expected);
    EXPECT_EQ(loaded(rom), image);
  }
}

TEST(GzipFile, ShortFilesUseOnlyTheBytesThatWereRead) {
  loader_setup setup;
  temp_dir dir;
  for (std::size_t n = 0; n < 20; ++n) {
    // The start of a member with a stored name and a few bytes after it; each round cuts it to n
    // bytes, from 0 up to 19.
    bytes data = {0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 3, 'n', 'a', 'm', 'e', 0, 1, 2, 3, 4, 5};
    data.resize(n);
    write_file(dir.file("s.gz"), data);
    gzip_header_info info;
    // Reading the header succeeds even for an empty or cut file.
    ASSERT_TRUE(read_gzip_header(dir.file("s.gz"), info));
    if (n < 4) {
      // A file of fewer than four bytes cannot hold the four-byte size at its end, and the reader
      // leaves isize at all ones.
      EXPECT_EQ(info.isize, 0xFFFFFFFFu);
    }
    const file_errors code = error_code([&] { read_gzip_file(dir.file("s.gz")); });
    // Short input must end in one of these two codes, never in a load of bytes that were not read.
    EXPECT_TRUE(code == file_errors::exceeds_buffer || code == file_errors::extraction_failed) << n << " gave " << code;
  }
  gzip_header_info info;
  EXPECT_FALSE(read_gzip_header(dir.file("missing.gz"), info));
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("missing.gz")); }), file_errors::cannot_open);
}

TEST(GzipFile, TheTrailerSizeDecidesBeforeAnythingIsDecompressed) {
  loader_setup setup(50000);
  temp_dir dir;
  bytes member = gzip_member(make_image(20000, 3), "", {});
  // Claim more than the buffer holds: refused by the size check.
  bytes claim = member;
  // Only the last four bytes, the size claimed at the end of the member, are changed; the
  // compressed data stay valid.
  claim[claim.size() - 4] = 0x51, claim[claim.size() - 3] = 0xC3, claim[claim.size() - 2] = 0, claim[claim.size() - 1] = 0;
  write_file(dir.file("big.gz"), claim);
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("big.gz")); }), file_errors::exceeds_buffer);
  // size_check is a global; switching it shows that the same claim is reported with a different
  // code under the other check.
  size_check = plausible_size_check;
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("big.gz")); }), file_errors::implausible_size);
  // The default is put back so the following cases run under the usual check.
  size_check = default_size_check;
  // Claim a little more than is there: the data come up short.
  bytes more = member;
  // Raising the lowest size byte by one makes the claim a little larger than the data, so it
  // passes the size check and the shortfall appears only after decompression.
  more[more.size() - 4] += 1;
  write_file(dir.file("more.gz"), more);
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("more.gz")); }), file_errors::extraction_failed);
}

TEST(GzipFile, SeveralMembersLoadWholeAsGzipGivesThem) {
  loader_setup setup;
  temp_dir dir;
  bytes a = make_image(100000, 4), b = make_image(3000, 5);
  write_file(dir.file("a"), a);
  write_file(dir.file("b"), b);
  // The trailer of the last member tells only its own size.
  sh(in_dir(dir, "gzip -c a > ab.gz && gzip -c b >> ab.gz && gzip -dc ab.gz > ab.expected"));
  rom_file rom = read_gzip_file(dir.file("ab.gz"));
  EXPECT_EQ(loaded(rom), read_file(dir.file("ab.expected")));
  // 100000 + 3000: the size is what came out of both members, not the 3000 that the last trailer
  // records.
  EXPECT_EQ(rom.size, 103000u);
}

TEST(GzipFile, DataPastTheBufferAreRefusedNotCut) {
  loader_setup setup(60000);
  temp_dir dir;
  write_file(dir.file("a"), make_image(40000, 6));
  write_file(dir.file("b"), make_image(30000, 7));
  // Each member fits and the trailer says 30000, but together they do not.
  sh(in_dir(dir, "gzip -c a > ab.gz && gzip -c b >> ab.gz"));
  // 40000 + 30000 = 70000 is more than the 60000-byte buffer, although the trailer's 30000 would
  // fit.
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("ab.gz")); }), file_errors::exceeds_buffer);
  size_check = plausible_size_check;
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("ab.gz")); }), file_errors::implausible_size);
}

TEST(GzipFile, TruncatedOrForeignDataGiveCodes) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(50000, 8);
  bytes member = gzip_member(image, "t.smc", {});
  // The first half of the member: its header and part of the compressed data.
  bytes cut(member.begin(), member.begin() + member.size() / 2);
  // Keep a believable trailer so that the size check lets it through.
  cut.insert(cut.end(), member.end() - 4, member.end());
  write_file(dir.file("cut.gz"), cut);
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("cut.gz")); }), file_errors::extraction_failed);

  // Bytes that do not start a gzip member.
  bytes foreign = make_image(1000, 9);
  foreign[996] = 0xE8, foreign[997] = 0x03, foreign[998] = 0, foreign[999] = 0;  // its own length as the "trailer"
  write_file(dir.file("foreign.gz"), foreign);
  EXPECT_EQ(error_code([&] { read_gzip_file(dir.file("foreign.gz")); }), file_errors::extraction_failed);
}

}  // namespace
