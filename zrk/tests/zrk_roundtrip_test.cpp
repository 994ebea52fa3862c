// What the writer writes, the reader gives back byte for byte: every level,
// solid and chunked, members of every size across block borders, raw and
// compressed tables. Each archive is also read independently with liblzma.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "zrk/tests/zrk_oracle.h"
#include "zrk/tests/zrk_test_archives.h"

namespace {

using zrk_test::bytes;
using zrk_test::test_member;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // unoptimised: fewer and smaller cases
#else
constexpr bool sanitized = false;
#endif

// About 200 KB (40 KB in the sanitizer build): an image, a text, one
// byte, an empty member, a second image.
std::vector<test_member> mixed_members() {
  return {
      {"Super Game (U).smc", lzma_test::rom_like_image(sanitized ? 0x6000 : 0x20000, 1), ""},
      {"readme.txt", lzma_test::text_bytes(5000, 2), "notes"},
      {"one", {0x42}, ""},
      {"empty", {}, ""},
      {"Other (J).sfc", lzma_test::rom_like_image(sanitized ? 10001 : 70001, 3), ""},
  };
}

TEST(ZrkRoundTrip, EveryLevelSolidAndChunked) {
  vexl_test::temp_dir dir;
  const std::vector<test_member> members = mixed_members();
  // Chunks smaller than a member, of an odd size, as large as the data
  // and larger than all of it.
  std::uint32_t total = 0;
  for (const test_member& m : members) total += static_cast<std::uint32_t>(m.data.size());
  std::vector<std::uint32_t> chunks = {0, 0x2000, 10000, total, 0x100000};
  if (sanitized) chunks = {0, 0x2000, total};
  for (int level = 0; level < 4; ++level) {
    for (std::uint32_t chunk : chunks) {
      std::string what = "level " + std::to_string(level) + " chunk " + std::to_string(chunk);
      std::string path = dir.file("t.zrk");
      zrk_test::write_archive(path, level, chunk, members);
      zrk_test::expect_reads_back(path, members, what);
    }
  }
}

TEST(ZrkRoundTrip, OneMemberAndMembersThatFillChunksExactly) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("t.zrk");
  const std::vector<std::vector<test_member>> sets = {
      {{"x", {0x00}, ""}},
      {{"image.sfc", lzma_test::rom_like_image(0x18000, 4), ""}},
      // Three members of exactly one chunk each, then one spanning two.
      {{"a", bytes(0x4000, 1), ""},
       {"b", lzma_test::text_bytes(0x4000, 5), ""},
       {"c", lzma_test::repetitive_bytes(0x4000, 6), ""},
       {"d", lzma_test::rom_like_image(0x8000, 7), ""}},
  };
  for (std::size_t s = 0; s < sets.size(); ++s) {
    for (std::uint32_t chunk : {0u, 0x4000u, 0x3FFFu}) {
      zrk_test::write_archive(path, 1, chunk, sets[s]);
      zrk_test::expect_reads_back(path, sets[s], "set " + std::to_string(s) + " chunk " + std::to_string(chunk));
    }
  }
}

TEST(ZrkRoundTrip, TablesAreStoredCompressedOnlyWhenThatIsSmaller) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("t.zrk");
  std::vector<test_member> many;
  for (int i = 0; i < 40; ++i)
    many.push_back({"Super Adventure Quest Part " + std::to_string(i) + " (U) [!].smc",
                    lzma_test::text_bytes(100 + i, 10 + i), i % 3 == 0 ? "verified good dump" : ""});
  std::vector<test_member> one = {{"Game.smc", lzma_test::text_bytes(1000, 1), ""}};
  for (std::uint32_t chunk : {0u, 0x1000u}) {
    for (const auto* set : {&many, &one}) {
      zrk_test::write_archive(path, 2, chunk, *set);
      zrk_test::expect_reads_back(path, *set, set == &many ? "many" : "one");
      zrk_oracle::archive parsed;
      std::string error;
      ASSERT_TRUE(zrk_oracle::read_archive(vexl_test::read_file(path), parsed, error)) << error;
      EXPECT_EQ(parsed.table_compressed, set == &many);
    }
  }
}

TEST(ZrkRoundTrip, DuplicateNamesKeepTheirOwnBytes) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("t.zrk");
  const std::vector<test_member> members = {
      {"game.smc", lzma_test::text_bytes(3000, 1), ""},
      {"game.smc", lzma_test::rom_like_image(9000, 2), ""},
      {"GAME.SMC", lzma_test::text_bytes(500, 3), ""},
  };
  for (std::uint32_t chunk : {0u, 0x800u}) {
    zrk_test::write_archive(path, 0, chunk, members);
    zrk_test::expect_reads_back(path, members, "chunk " + std::to_string(chunk));
  }
}

// The largest image vexl accepts, at the fast level so that the test stays
// short; the benchmark covers level 2 at this size. Too slow unoptimised.
TEST(ZrkRoundTrip, TheLargestImageAtLevelZero) {
  if (sanitized) GTEST_SKIP() << "covered by the optimised build";
  vexl_test::temp_dir dir;
  const std::string path = dir.file("t.zrk");
  const std::vector<test_member> members = {
      {"Big.smc", lzma_test::rom_like_image(0x800000 + 512, 8), ""}};
  for (std::uint32_t chunk : {0u, 0x100000u}) {
    zrk_test::write_archive(path, 0, chunk, members);
    zrk_test::expect_reads_back(path, members, "chunk " + std::to_string(chunk));
  }
}

}  // namespace
