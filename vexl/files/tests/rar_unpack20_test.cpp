// The RAR 2.0 decoder on streams written symbol by symbol here, each with the
// bytes its symbols stand for as the oracle: the paths real archives do not
// reach (window wrap, every match kind, delta-coded tables, three audio
// channels, solid hand-over).
#include <gtest/gtest.h>

#include <random>

#include "tests/support/temp_dir.h"
#include "vexl/files/rar_reader.h"
#include "vexl/files/tests/rar_test_archive.h"

namespace {

using rar_test::bytes;

class RarUnpack : public ::testing::Test {
 protected:
  rar_test::extraction one_member(const rar_test::stream_writer& w, std::uint32_t unp_size) {
    return archive_member({rar_test::packed("ROM.SMC", w.finish(), unp_size)}, "ROM.SMC");
  }
  rar_test::extraction archive_member(const std::vector<rar_test::block>& blocks, const std::string& name,
                                      std::uint16_t main_flags = 0) {
    rar_test::archive_options o;
    o.main_flags = main_flags;
    std::string path = dir_.file("t.rar");
    vexl_test::write_file(path, rar_test::build(blocks, o));
    return rar_test::extract_member(path, name);
  }
  vexl_test::temp_dir dir_;
};

TEST_F(RarUnpack, LiteralsAndEveryMatchKind) {
  rar_test::stream_writer w;
  w.default_lz_tables();
  for (int i = 0; i < 300; ++i) w.literal(static_cast<std::uint8_t>(i * 37 + 5));
  w.match(3, 1);          // shortest coded match, overlapping
  w.match(40, 7);         // overlapping: repeats the last 7 bytes
  w.match(258, 300);      // longest length slot
  w.short_match(1);       // 261..268
  w.short_match(200);
  w.repeat_distance(1, 5);  // the short match's distance
  w.repeat_distance(3, 9);  // distance 7 from further back
  w.repeat_last();
  w.match(100, 0x2000);   // length grows by one at 0x2000
  for (int i = 0; i < 20; ++i) w.literal(static_cast<std::uint8_t>(i));
  w.repeat_distance(2, 6);  // 0x2000 again: the repeat adds its own increments
  auto x = one_member(w, static_cast<std::uint32_t>(w.expected().size()));
  ASSERT_EQ(x.result, rar_result::extracted);
  ASSERT_EQ(x.size, w.expected().size());
  EXPECT_TRUE(x.data == w.expected());
}

TEST_F(RarUnpack, MatchBeforeTheFirstByteReadsZeros) {
  rar_test::stream_writer w;
  w.default_lz_tables();
  w.literal('A');
  w.match(10, 5000);
  w.literal('B');
  auto x = one_member(w, 12);
  ASSERT_EQ(x.result, rar_result::extracted);
  bytes expected = {'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'B'};
  EXPECT_EQ(x.data, expected);
  EXPECT_EQ(w.expected(), expected);
}

TEST_F(RarUnpack, RepeatOfNoMatchInAFreshMemberWritesNothing) {
  rar_test::stream_writer w;
  w.default_lz_tables();
  w.repeat_last();  // length 0, distance 0
  w.literal('x');
  w.repeat_last();
  w.literal('y');
  auto x = one_member(w, 2);
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_EQ(x.data, (bytes{'x', 'y'}));
}

TEST_F(RarUnpack, MembersLargerThanTheWindowWrapAndFlushInPieces) {
  // 3 MiB of literals and matches reaching up to the full window back.
  rar_test::stream_writer w;
  w.default_lz_tables();
  std::mt19937 gen(7);
  while (w.expected().size() < 3 * 0x100000 + 12345) {
    unsigned kind = gen() % 8;
    std::uint32_t have = static_cast<std::uint32_t>(w.expected().size());
    if (kind < 3 || have < 0x1000) {
      for (int i = 0; i < 40; ++i) w.literal(static_cast<std::uint8_t>(gen()));
    } else if (kind < 6) {
      std::uint32_t far = std::min<std::uint32_t>(have, 0x100000);
      w.match(5 + gen() % 250, 1 + gen() % far);  // 5: the shortest match that far
    } else if (kind == 6) {
      w.match(200, std::min<std::uint32_t>(have, 0x100000));  // exactly one window back
    } else {
      w.short_match(1 + gen() % 256);
    }
  }
  auto x = one_member(w, static_cast<std::uint32_t>(w.expected().size()));
  ASSERT_EQ(x.result, rar_result::extracted);
  ASSERT_EQ(x.size, w.expected().size());
  EXPECT_TRUE(x.data == w.expected());
}

TEST_F(RarUnpack, TableBlocksMidStreamPlainAndAsDifferences) {
  rar_test::stream_writer w;
  std::vector<std::uint8_t> a(374, 0);
  for (int i = 0; i < 256; ++i) a[i] = 9;  // literals, a table change and one length slot
  a[269] = 9;
  a[270] = 9;
  a[298] = 1;
  a[299] = 1;
  a[346] = 1;
  a[347] = 1;
  w.lz_tables(a);
  for (int i = 0; i < 50; ++i) w.literal(static_cast<std::uint8_t>(255 - i));
  w.match(3, 2);
  // A second block sent as differences to the first.
  std::vector<std::uint8_t> b(374, 0);
  for (int i = 0; i < 298; ++i) b[i] = static_cast<std::uint8_t>(9 + (i % 3 == 0));
  for (int i = 298; i < 346; ++i) b[i] = 6;
  for (int i = 346; i < 374; ++i) b[i] = 5;
  w.table_change();
  w.lz_tables(b, true);
  for (int i = 0; i < 50; ++i) w.literal(static_cast<std::uint8_t>(i * 3));
  w.match(77, 61);
  w.repeat_distance(2, 4);
  // And one sent whole again.
  w.table_change();
  w.default_lz_tables(false);
  w.match(20, 30);
  w.literal(1);
  auto x = one_member(w, static_cast<std::uint32_t>(w.expected().size()));
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_TRUE(x.data == w.expected());
}

TEST_F(RarUnpack, ThreeAudioChannelsThenFewerAndBackToLz) {
  rar_test::stream_writer w;
  w.default_lz_tables();
  w.literal('L');
  w.table_change();
  w.audio_tables(3);
  const std::uint8_t samples[] = {10, 200, 30, 12, 190, 35, 14, 180, 40, 17, 175};
  for (std::uint8_t s : samples) w.audio_byte(s);  // ends with channel 2 next
  w.table_change();
  w.audio_tables(2);  // channel 2 is out of range: back to channel 0
  for (std::uint8_t s : {20, 170, 23, 160}) w.audio_byte(s);
  w.table_change();
  w.default_lz_tables();
  w.match(4, 2);
  auto x = one_member(w, static_cast<std::uint32_t>(w.expected().size()));
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_TRUE(x.data == w.expected());
}

TEST_F(RarUnpack, SolidMembersShareWindowAndTables) {
  rar_test::stream_writer w;
  w.default_lz_tables();
  for (int i = 0; i < 1000; ++i) w.literal(static_cast<std::uint8_t>(i * 13 + i / 7));
  // The next member's tables are read at the end of this one.
  w.table_change();
  std::vector<std::uint8_t> lengths(374, 9);
  for (int i = 298; i < 346; ++i) lengths[i] = 6;
  for (int i = 346; i < 374; ++i) lengths[i] = 5;
  lengths[0] = 8;
  lengths[1] = 8;
  w.lz_tables(lengths, true);
  const bytes first = w.next_member();
  const bytes first_expected = w.member_expected();

  w.start_member();
  w.match(200, 900);  // reaches into the first member's bytes
  w.repeat_distance(1, 10);
  w.literal(0);
  w.literal(1);
  const bytes second = w.next_member();
  const bytes second_expected = w.member_expected();

  w.start_member();
  w.match(50, 1200);
  const bytes third = w.next_member();
  const bytes third_expected = w.member_expected();

  std::vector<rar_test::block> blocks = {
      rar_test::packed("ONE", first, static_cast<std::uint32_t>(first_expected.size())),
      // Stored members of a solid archive leave the window alone.
      rar_test::stored("STORED", bytes(3000, 'Z')),
      rar_test::packed("TWO", second, static_cast<std::uint32_t>(second_expected.size()), 0x8010),
      rar_test::packed("THREE", third, static_cast<std::uint32_t>(third_expected.size()), 0x8010),
  };
  auto one = archive_member(blocks, "ONE", 0x0008);
  ASSERT_EQ(one.result, rar_result::extracted);
  EXPECT_TRUE(one.data == first_expected);
  auto two = archive_member(blocks, "TWO", 0x0008);
  ASSERT_EQ(two.result, rar_result::extracted);
  EXPECT_TRUE(two.data == second_expected);
  auto three = archive_member(blocks, "THREE", 0x0008);
  ASSERT_EQ(three.result, rar_result::extracted);
  EXPECT_TRUE(three.data == third_expected);
  auto stored = archive_member(blocks, "STORED", 0x0008);
  EXPECT_EQ(stored.data, bytes(3000, 'Z'));

  // Without the solid flag the continuation starts from nothing: its
  // matches read the zeros of a cleared window.
  auto alone = archive_member(blocks, "TWO", 0);
  ASSERT_EQ(alone.result, rar_result::extracted);
  EXPECT_LE(alone.size, second_expected.size());
  EXPECT_FALSE(alone.data == second_expected);
}

TEST_F(RarUnpack, EmptyCompressedMemberReadsItsTablesAndDeliversNothing) {
  rar_test::stream_writer w;
  w.default_lz_tables();
  auto x = one_member(w, 0);
  ASSERT_EQ(x.result, rar_result::extracted);
  EXPECT_FALSE(x.data_none);
  EXPECT_EQ(x.size, 0u);
}

TEST_F(RarUnpack, OutputNeverPassesTheUnpackedSize) {
  rar_test::stream_writer w;
  w.default_lz_tables();
  for (int i = 0; i < 400; ++i) w.literal(static_cast<std::uint8_t>(i));
  w.match(200, 100);
  for (int i = 0; i < 400; ++i) w.literal(static_cast<std::uint8_t>(i + 1));
  const bytes all = w.expected();
  for (std::uint32_t declared : {1u, 399u, 400u, 401u, 599u, 600u, 700u, 999u, 1000u}) {
    auto x = one_member(w, declared);
    ASSERT_EQ(x.result, rar_result::extracted) << declared;
    EXPECT_LE(x.size, declared);
    EXPECT_TRUE(bytes(all.begin(), all.begin() + x.size) == x.data) << declared;
    // A member whose symbols end on its size delivers it whole.
    if (declared == 400 || declared == 600 || declared == 1000) {
      EXPECT_EQ(x.size, declared);
    }
  }
  // A declared size far beyond the data ends with the data.
  auto big = one_member(w, 0xFFFFFFF0u);
  ASSERT_EQ(big.result, rar_result::extracted);
  EXPECT_LE(big.size, 1100u);
  EXPECT_TRUE(bytes(all.begin(), all.begin() + std::min<std::size_t>(big.size, all.size())) ==
              bytes(big.data.begin(), big.data.begin() + std::min<std::size_t>(big.size, all.size())));
}

}  // namespace
