// Damaged archives: cut at many lengths, bytes changed, headers with absurd
// sizes. The reader must end, stay inside its buffers (the sanitizer build
// checks that) and never deliver more than a member's unpacked size.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"
#include "vexl/files/rar_reader.h"
#include "vexl/files/tests/rar_test_archive.h"

namespace {

using rar_test::bytes;

std::vector<std::string> fixture_archives() {
  std::vector<std::string> names;
  std::string dir = vexl_test::shared_path("fixtures/rar");
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".rar") == 0) names.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string key(std::string name) {
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Lists the archive and extracts every listed member (and one name that is
// not there), checking what the interface promises.
void read_everything(const std::string& path) {
  auto l = rar_test::list_archive(path);
  ASSERT_EQ(static_cast<std::size_t>(l.count), l.members.size());
  for (const auto& m : l.members) {
    auto x = rar_test::extract_member(path, m.name);
    if (x.result == rar_result::extracted) {
      // The first member with an equal name is the one extracted.
      std::uint32_t limit = m.unp_size;
      for (const auto& earlier : l.members) {
        if (key(earlier.name) == key(m.name)) {
          limit = earlier.unp_size;
          break;
        }
      }
      ASSERT_FALSE(x.data_none);
      ASSERT_LE(x.size, limit);
    } else {
      ASSERT_TRUE(x.data_none);
      ASSERT_EQ(x.size, 0u);
    }
  }
  auto none = rar_test::extract_member(path, "no such member");
  ASSERT_NE(none.result, rar_result::extracted);
}

TEST(RarDamage, FixturesCutAtManyLengths) {
  VEXL_NEED_SHARED(vexl_test::shared_path("fixtures/rar"));
  vexl_test::temp_dir dir;
  const std::string cut = dir.file("cut.rar");
  auto archives = fixture_archives();
  ASSERT_GE(archives.size(), 20u);
  for (const auto& archive : archives) {
    SCOPED_TRACE(archive);
    const bytes whole = vexl_test::read_file(archive);
    // Every length through the marker, main header and first block header,
    // then lengths spread over the rest.
    std::size_t step = std::max<std::size_t>(1, whole.size() / 30);
    for (std::size_t n = 0; n < whole.size(); n += (n < 72 ? 1 : step)) {
      vexl_test::write_file(cut, bytes(whole.begin(), whole.begin() + n));
      ASSERT_NO_FATAL_FAILURE(read_everything(cut)) << "cut at " << n;
    }
  }
}

TEST(RarDamage, FixturesWithChangedBytes) {
  VEXL_NEED_SHARED(vexl_test::shared_path("fixtures/rar"));
  vexl_test::temp_dir dir;
  const std::string changed = dir.file("changed.rar");
  std::mt19937 gen(2026);
  for (const auto& archive : fixture_archives()) {
    SCOPED_TRACE(archive);
    const bytes whole = vexl_test::read_file(archive);
    for (int round = 0; round < 20; ++round) {
      bytes b = whole;
      // Early rounds hit the headers, later ones anywhere.
      std::size_t span = round < 10 ? std::min<std::size_t>(b.size(), 120) : b.size();
      int flips = 1 + static_cast<int>(gen() % 4);
      for (int f = 0; f < flips; ++f) {
        std::size_t at = gen() % span;
        const unsigned flip = 1u << (gen() % 8);
        b[at] = static_cast<unsigned char>(round % 3 == 0 ? gen() : b[at] ^ flip);
      }
      vexl_test::write_file(changed, b);
      ASSERT_NO_FATAL_FAILURE(read_everything(changed)) << "round " << round;
    }
  }
}

TEST(RarDamage, InvalidFixtureIsListedWithItsStoredSizes) {
  const std::string path = vexl_test::shared_path("fixtures/rar/libarchive_test_read_format_rar_invalid1.rar");
  VEXL_NEED_SHARED(path);
  auto l = rar_test::list_archive(path);
  ASSERT_EQ(l.count, 1);
  EXPECT_EQ(l.members[0].name, "test");
  EXPECT_EQ(l.members[0].pack_size, 12u);
  EXPECT_EQ(l.members[0].unp_size, 3u);
}

TEST(RarDamage, RandomStreamsAfterValidTablesEnd) {
  // Garbage behind a well-formed table block, declared far larger than it
  // can decode to: decoding ends when the data does.
  vexl_test::temp_dir dir;
  std::mt19937 gen(99);
  for (int round = 0; round < 40; ++round) {
    rar_test::stream_writer w;
    if (round % 2 == 0)
      w.default_lz_tables();
    else
      w.audio_tables(1 + round % 4);
    bytes stream = w.finish();
    std::size_t extra = 1 + gen() % 20000;
    for (std::size_t i = 0; i < extra; ++i) stream.push_back(static_cast<unsigned char>(gen()));
    rar_test::archive_options o;
    o.main_flags = round % 3 == 0 ? 0x0008 : 0;
    std::vector<rar_test::block> blocks = {rar_test::packed("A", stream, 0xFFFFFF00u),
                                           rar_test::packed("B", stream, 50000, 0x8010)};
    vexl_test::write_file(dir.file("r.rar"), rar_test::build(blocks, o));
    ASSERT_NO_FATAL_FAILURE(read_everything(dir.file("r.rar")));
  }
}

TEST(RarDamage, HeaderSizesThatDoNotMoveTheWalkOn) {
  vexl_test::temp_dir dir;
  bytes archive = rar_test::build({rar_test::stored("A", bytes(10, 1)), rar_test::stored("B", bytes(10, 2))});
  // Header size of the first file block: below 7 ends the walk.
  bytes small = archive;
  small[20 + 5] = 6;
  small[20 + 6] = 0;
  vexl_test::write_file(dir.file("s.rar"), small);
  EXPECT_EQ(rar_test::list_archive(dir.file("s.rar")).count, 0);
  // A packed size that, with the header, would wrap a 32-bit offset.
  bytes wrap = archive;
  for (int i = 0; i < 4; ++i) wrap[20 + 7 + i] = 0xFF;
  vexl_test::write_file(dir.file("w.rar"), wrap);
  auto l = rar_test::list_archive(dir.file("w.rar"));
  EXPECT_EQ(l.count, 1);
  ASSERT_NO_FATAL_FAILURE(read_everything(dir.file("w.rar")));
  // A main header size below 13 moves back, not before the marker.
  bytes back = archive;
  back[12] = 0;
  back[13] = 0;
  vexl_test::write_file(dir.file("b.rar"), back);
  ASSERT_NO_FATAL_FAILURE(read_everything(dir.file("b.rar")));
}

}  // namespace
