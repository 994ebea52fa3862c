// Archives laid out by the independent test writer, with liblzma's
// payloads, read by our reader: solid and chunked, raw and compressed
// tables, version 0 and 1, members across block borders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "zrk/tests/zrk_oracle.h"
#include "zrk/tests/zrk_test_archives.h"
#include "zrk/zrk_reader.h"

namespace {

using zrk_oracle::bytes;

// One member each of a ROM-like image, a single byte with a comment, an empty file, and text with
// its own DOS date and time.
std::vector<zrk_oracle::member> oracle_members() {
  std::vector<zrk_oracle::member> m(4);
  m[0].name = "Game (U) [!].smc";
  m[0].data = lzma_test::rom_like_image(0x14000, 21);
  m[1].name = "b";
  m[1].comment = "a comment";
  m[1].data = {7};
  m[2].name = "empty.txt";
  m[3].name = "notes.txt";
  m[3].data = lzma_test::text_bytes(30000, 22);
  m[3].dos_date = (2001 - 1980) << 9 | 9 << 5 | 11;
  // The last field holds 20, which stands for 40 seconds.
  m[3].dos_time = 8 << 11 | 46 << 5 | 20;
  return m;
}

TEST(ZrkOracle, OurReaderReadsArchivesLaidOutIndependently) {
  vexl_test::temp_dir dir;
  const std::vector<zrk_oracle::member> members = oracle_members();
  // Layout fields in order: version, chunk size, dictionary and compressed table.
  const struct {
    const char* what;
    zrk_oracle::layout how;
  } layouts[] = {
      {"solid", {1, 0, 0x100000, false}},
      {"solid, compressed table", {1, 0, 0x100000, true}},
      {"version 0", {0, 0, 0x20000, false}},
      {"chunked 0x4000", {1, 0x4000, 0x4000, false}},
      {"chunked 0x10000, compressed table", {1, 0x10000, 0x10000, true}},
      {"chunked 1000", {1, 1000, 0x1000, false}},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    const std::string path = dir.file("o.zrk");
    vexl_test::write_file(path, zrk_oracle::make_archive(members, l.how));
    ZRK::zrk_reader reader(path.c_str());
    EXPECT_EQ(reader.is_solid(), l.how.chunk_size == 0);
    std::vector<ZRK::zrk_file_info> list = reader.get_files();
    ASSERT_EQ(list.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(list[i].name, members[i].name);
      EXPECT_EQ(list[i].comment, members[i].comment);
      EXPECT_EQ(list[i].size, members[i].data.size());
      // An empty member has nothing to extract.
      if (members[i].data.empty()) continue;
      std::unique_ptr<unsigned char[]> out(new unsigned char[members[i].data.size()]);
      reader.extract_file(i, out.get());
      EXPECT_TRUE(std::equal(members[i].data.begin(), members[i].data.end(), out.get())) << members[i].name;
    }
    // Built from member 3's DOS fields, with tm_year counted from 1900, tm_mon counted from zero
    // and the seconds doubled.
    std::tm t{};
    t.tm_year = 101;
    t.tm_mon = 8;
    t.tm_mday = 11;
    t.tm_hour = 8;
    t.tm_min = 46;
    t.tm_sec = 40;
    t.tm_isdst = -1;
    EXPECT_EQ(list[3].time, std::mktime(&t));
  }
}

TEST(ZrkOracle, ArchivesWeWriteParseIndependently) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("w.zrk");
  const std::vector<zrk_test::test_member> members = {
      {"first.smc", lzma_test::rom_like_image(50000, 31), ""}, {"second", lzma_test::text_bytes(20000, 32), "c"}};
  // Levels 0 to 3, each solid and chunked, all written by our writer and read by the oracle.
  for (int level = 0; level < 4; ++level) {
    for (std::uint32_t chunk : {0u, 0x3000u}) {
      zrk_test::write_archive(path, level, chunk, members);
      zrk_oracle::archive parsed;
      std::string error;
      ASSERT_TRUE(zrk_oracle::read_archive(vexl_test::read_file(path), parsed, error)) << error;
      EXPECT_EQ(parsed.chunk_size, chunk);
      // 50000 + 20000 = 70000 bytes, so chunks of 0x3000 give six blocks.
      EXPECT_EQ(parsed.blocks.size(), chunk == 0 ? 1u : (70000u + chunk - 1) / chunk);
      ASSERT_EQ(parsed.members.size(), 2u);
      EXPECT_TRUE(parsed.members[0].data == members[0].data) << level;
      EXPECT_TRUE(parsed.members[1].data == members[1].data) << level;
      EXPECT_EQ(parsed.members[1].comment, "c");
      // Every stored block starts with the properties byte 0x5D.
      for (const bytes& b : parsed.blocks) EXPECT_EQ(b[0], 0x5D);
    }
  }
}

}  // namespace
