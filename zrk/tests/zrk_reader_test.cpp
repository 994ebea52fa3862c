// A damaged or hostile archive gives an error, never a wrong image, a hang
// or a read past a buffer: every bit flipped, every length cut, declared
// sizes out of bounds, tables that do not fit.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "zrk/tests/zrk_oracle.h"
#include "zrk/tests/zrk_test_archives.h"
#include "zrk/zrk_reader.h"
#include "zrk/zrk_writer.h"

namespace {

using zrk_test::bytes;
using ZRK::zrk_errors;
using zrk_test::error_of;
using zrk_test::test_member;

void set_be32(bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

std::uint32_t be32_at(const bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// What opening the file throws, or nothing when it opens.
std::optional<zrk_errors> open_error(const std::string& path) {
  return error_of([&] { ZRK::zrk_reader r(path.c_str()); });
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // each decoder costs milliseconds there
#else
constexpr bool sanitized = false;
#endif

// Opens and extracts the members (each by index, and all at once; only the
// latter under the sanitizer); any
// zrk_errors is a refusal and fine, but what does come out must be the
// original bytes of that member, at its original size.
void expect_refused_or_right(const std::string& path, const std::vector<test_member>& members,
                             const std::string& what) {
  try {
    ZRK::zrk_reader reader(path.c_str());
    std::vector<ZRK::zrk_file_info> list = reader.get_files();
    for (std::size_t i = 0; i < list.size() && !sanitized; ++i) {
      if (list[i].size == 0) continue;
      std::unique_ptr<unsigned char[]> out(new unsigned char[list[i].size]);
      if (error_of([&] { reader.extract_file(i, out.get()); })) continue;
      ASSERT_LT(i, members.size()) << what;
      ASSERT_EQ(list[i].size, members[i].data.size()) << what;
      ASSERT_TRUE(std::equal(members[i].data.begin(), members[i].data.end(), out.get())) << what << " member " << i;
    }
    std::uint64_t total = 0;
    for (const auto& info : list) total += info.size;
    std::unique_ptr<unsigned char[]> all(new unsigned char[total + 1]);
    std::vector<unsigned char*> starts;
    if (error_of([&] { starts = reader.extract_all(all.get()); })) return;
    ASSERT_EQ(starts.size(), members.size()) << what;
    for (std::size_t i = 0; i < members.size(); ++i) {
      ASSERT_EQ(list[i].size, members[i].data.size()) << what << " all " << i;
      ASSERT_TRUE(std::equal(members[i].data.begin(), members[i].data.end(), starts[i])) << what << " all " << i;
    }
  } catch (zrk_errors) {
  }
}

const std::vector<test_member> small_members = {
    {"a.smc", lzma_test::rom_like_image(200, 1), "c"},
    {"b", lzma_test::text_bytes(60, 2), ""},
    {"c", {5}, ""},
};

// Every bit of every byte in the normal build; one bit of every third byte
// where the sanitizer makes each decoder slow.
TEST(ZrkReader, EveryFlippedBitIsRefusedOrHarmless) {
  vexl_test::temp_dir dir;
  const std::string source = dir.file("s.zrk"), damaged = dir.file("d.zrk");
  std::vector<test_member> many;  // enough entries for a compressed table
  for (int i = 0; i < 12; ++i) many.push_back({"Member Number " + std::to_string(i), {static_cast<unsigned char>(i)}, ""});
  const struct {
    const char* what;
    std::uint32_t chunk;
    const std::vector<test_member>* members;
  } cases[] = {{"solid", 0, &small_members}, {"chunked", 128, &small_members}, {"compressed table", 0, &many}};
  for (const auto& c : cases) {
    zrk_test::write_archive(source, 0, c.chunk, *c.members);
    const bytes file = vexl_test::read_file(source);
    if (c.members == &many) {
      zrk_oracle::archive a;
      std::string error;
      ASSERT_TRUE(zrk_oracle::read_archive(file, a, error));
      ASSERT_TRUE(a.table_compressed);
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        if (sanitized && (i % 3 != 0 || bit != static_cast<int>(i % 8))) continue;
        bytes flipped = file;
        flipped[i] ^= static_cast<unsigned char>(1 << bit);
        vexl_test::write_file(damaged, flipped);
        expect_refused_or_right(damaged, *c.members,
                                std::string(c.what) + " byte " + std::to_string(i) + " bit " + std::to_string(bit));
      }
    }
  }
}

TEST(ZrkReader, EveryCutIsRefused) {
  vexl_test::temp_dir dir;
  const std::string source = dir.file("s.zrk"), cut = dir.file("c.zrk");
  for (std::uint32_t chunk : {0u, 128u}) {
    zrk_test::write_archive(source, 0, chunk, small_members);
    const bytes file = vexl_test::read_file(source);
    for (std::size_t n = 0; n < file.size(); ++n) {
      vexl_test::write_file(cut, bytes(file.begin(), file.begin() + n));
      std::optional<zrk_errors> error = error_of([&] {
        ZRK::zrk_reader r(cut.c_str());
        std::unique_ptr<unsigned char[]> all(new unsigned char[261]);
        r.extract_all(all.get());
      });
      EXPECT_TRUE(error.has_value()) << "cut to " << n;
      if (n < 14) {
        EXPECT_EQ(error, zrk_errors::corrupt) << "cut to " << n;
      }
    }
  }
}

TEST(ZrkReader, HeaderAndTrailerChecks) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("h.zrk");
  zrk_test::write_archive(path, 0, 0, small_members);
  const bytes good = vexl_test::read_file(path);
  const std::size_t f = good.size();
  const struct {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    zrk_errors code;
  } cases[] = {
      {"wrong magic", 0, 0x5A524B01, zrk_errors::corrupt},
      {"fifth magic byte", 1, 0x524B004F, zrk_errors::corrupt},
      {"version 2", 2, 0x4B004E02, zrk_errors::bad_version},
      {"version 255", 2, 0x4B004EFF, zrk_errors::bad_version},
      {"chunk size above the largest image", 6, ZRK::max_chunk_size + 1, zrk_errors::corrupt},
      {"chunked where the blocks are solid", 6, 0x100, zrk_errors::corrupt},
      {"table length pointing before the file", f - 4, static_cast<std::uint32_t>(f), zrk_errors::corrupt},
      {"table length reaching into the header", f - 4, static_cast<std::uint32_t>(f - 13), zrk_errors::corrupt},
      {"table length of 4 GiB", f - 4, 0xFFFFFFFF, zrk_errors::corrupt},
      {"table length cutting an entry", f - 4, be32_at(good, f - 4) - 1, zrk_errors::corrupt},
      {"table length swallowing the block CRC", f - 4, be32_at(good, f - 4) + 4, zrk_errors::corrupt},
  };
  for (const auto& c : cases) {
    bytes b = good;
    set_be32(b, c.at, c.value);
    vexl_test::write_file(path, b);
    EXPECT_EQ(open_error(path), c.code) << c.what;
  }
  bytes version0 = good;
  version0[5] = 0;
  vexl_test::write_file(path, version0);
  zrk_test::expect_reads_back(path, small_members, "version 0");

  EXPECT_EQ(open_error(dir.file("missing.zrk")), zrk_errors::cannot_open);
  EXPECT_EQ(open_error(dir.path()), zrk_errors::cannot_open);
  ASSERT_EQ(mkfifo(dir.file("fifo.zrk").c_str(), 0600), 0);
  EXPECT_EQ(open_error(dir.file("fifo.zrk")), zrk_errors::cannot_open);  // at once, not waiting for a writer
  for (std::size_t n : {0, 4, 13}) {
    vexl_test::write_file(path, bytes(good.begin(), good.begin() + n));
    EXPECT_EQ(open_error(path), zrk_errors::corrupt) << n;
  }
}

TEST(ZrkReader, DeclaredSizesAreBoundedBeforeAnythingIsAllocated) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("s.zrk");
  zrk_oracle::member m;
  m.name = "m";
  m.data = lzma_test::text_bytes(5000, 3);

  // Members declared larger than their data open (only decoding can tell),
  // but extraction fails as soon as the block's stream runs out, instead
  // of decoding gigabytes of nothing: the member itself declared larger,
  // or a member behind one declared 3 GiB.
  bytes b = zrk_oracle::make_archive({m}, {});
  set_be32(b, b.size() - 4 - 12, 6000);
  vexl_test::write_file(path, b);
  {
    ZRK::zrk_reader reader(path.c_str());
    std::unique_ptr<unsigned char[]> out(new unsigned char[6000]);
    EXPECT_EQ(error_of([&] { reader.extract_file(std::size_t{0}, out.get()); }), zrk_errors::decode_failed);
  }
  zrk_oracle::member first;
  first.name = "a";
  first.data = lzma_test::text_bytes(100, 4);
  b = zrk_oracle::make_archive({first, m}, {});
  const std::size_t table = b.size() - 4 - be32_at(b, b.size() - 4);
  ASSERT_EQ(b[table], 'a');  // a raw table
  set_be32(b, table + 3, 0xC0000000);
  vexl_test::write_file(path, b);
  {
    ZRK::zrk_reader reader(path.c_str());
    std::unique_ptr<unsigned char[]> out(new unsigned char[m.data.size()]);
    EXPECT_EQ(error_of([&] { reader.extract_file(std::size_t{1}, out.get()); }), zrk_errors::decode_failed);
  }

  // A properties header declaring a 256 MiB dictionary, its block CRC-32
  // made to match: refused before the decoder would reserve the window.
  b = zrk_oracle::make_archive({m}, {});
  set_be32(b, 15, 0x10000000);
  const std::uint32_t n = be32_at(b, 10);
  const bytes stored(b.begin() + 14, b.begin() + 14 + n);
  zrk_oracle::archive a;
  std::string error;
  set_be32(b, 14 + n, zrk_test::crc_of(stored));
  vexl_test::write_file(path, b);
  {
    ZRK::zrk_reader reader(path.c_str());
    std::unique_ptr<unsigned char[]> out(new unsigned char[m.data.size()]);
    EXPECT_EQ(error_of([&] { reader.extract_file(std::size_t{0}, out.get()); }), zrk_errors::corrupt);
  }
  // The largest level's 64 MiB is accepted, and decodes in a window of the
  // block's own size.
  set_be32(b, 15, ZRK::max_archive_dictionary);
  set_be32(b, 14 + n, zrk_test::crc_of(bytes(b.begin() + 14, b.begin() + 14 + n)));
  vexl_test::write_file(path, b);
  zrk_test::expect_reads_back(path, {{"m", m.data, ""}}, "64 MiB dictionary", false);

  // A chunked block stored longer than the chunk size (liblzma's coding
  // of noise is; our writer refuses to store one).
  zrk_oracle::layout chunked;
  chunked.chunk_size = 0x1000;
  m.data = lzma_test::random_bytes(5000, 3);
  b = zrk_oracle::make_archive({m}, chunked);
  ASSERT_GT(be32_at(b, 10), 0x1000u);
  ASSERT_TRUE(zrk_oracle::read_archive(b, a, error)) << error;
  vexl_test::write_file(path, b);
  EXPECT_EQ(open_error(path), zrk_errors::corrupt);
}

TEST(ZrkReader, MemberAndBlockChecksums) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("k.zrk");
  const bytes data = lzma_test::text_bytes(9000, 4);
  for (std::uint32_t chunk : {0u, 0x1000u}) {
    // A CRC-32 that does not belong to the bytes: the block is sound, the
    // member is not.
    {
      ZRK::zrk_writer w(path.c_str(), 0, chunk);
      w.add_file_with_crc("m", data.data(), 9000, 0, "", 0x12345678);
      w.add_file("n", data.data(), 10, 0, "");
      w.finish();
    }
    ZRK::zrk_reader reader(path.c_str());
    std::vector<unsigned char> out(9000);
    EXPECT_EQ(error_of([&] { reader.extract_file(std::size_t{0}, out.data()); }), zrk_errors::corrupt) << chunk;
    EXPECT_EQ(error_of([&] { reader.extract_file(std::size_t{1}, out.data()); }), std::nullopt) << chunk;
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10, out.begin()));
    std::vector<unsigned char> all(9010);
    EXPECT_EQ(error_of([&] { reader.extract_all(all.data()); }), zrk_errors::corrupt) << chunk;
  }

  // A damaged block spoils only the members it holds; the reader stays
  // usable for the others.
  const std::vector<test_member> members = {{"first", bytes(data.begin(), data.begin() + 0x1000), ""},
                                            {"second", bytes(data.begin() + 0x1000, data.end()), ""}};
  zrk_test::write_archive(path, 0, 0x1000, members);
  bytes b = vexl_test::read_file(path);
  b[14 + 20] ^= 0x10;  // inside the first block's stored bytes
  vexl_test::write_file(path, b);
  ZRK::zrk_reader reader(path.c_str());
  std::vector<unsigned char> out(9000);
  EXPECT_EQ(error_of([&] { reader.extract_file("first", out.data()); }), zrk_errors::corrupt);
  reader.extract_file("second", out.data());
  EXPECT_TRUE(std::equal(members[1].data.begin(), members[1].data.end(), out.begin()));
  EXPECT_EQ(error_of([&] { reader.extract_file("first", out.data()); }), zrk_errors::corrupt);
}

TEST(ZrkReader, MembersThatCannotBeExtracted) {
  vexl_test::temp_dir dir;
  const std::string path = dir.file("e.zrk");
  zrk_test::write_archive(path, 0, 0, {{"empty", {}, ""}, {"one", {1}, ""}});
  ZRK::zrk_reader reader(path.c_str());
  unsigned char out[4];
  EXPECT_EQ(error_of([&] { reader.extract_file("empty", out); }), zrk_errors::no_member);
  EXPECT_EQ(error_of([&] { reader.extract_file("ONE", out); }), zrk_errors::no_member);
  EXPECT_EQ(error_of([&] { reader.extract_file(std::size_t{0}, out); }), zrk_errors::no_member);
  EXPECT_EQ(error_of([&] { reader.extract_file(std::size_t{2}, out); }), zrk_errors::no_member);
  reader.extract_file("one", out);
  EXPECT_EQ(out[0], 1);

  // An archive without members reads as one: its empty table is no
  // compressed-table marker.
  for (std::uint32_t chunk : {0u, 0x100u}) {
    { ZRK::zrk_writer w(path.c_str(), 2, chunk); w.finish(); }
    ZRK::zrk_reader none(path.c_str());
    EXPECT_TRUE(none.get_files().empty());
    EXPECT_TRUE(none.extract_all(out).empty());
  }
}

// Builds with assertions on can name the check that refused an archive.
TEST(ZrkReader, ARefusalCanNameItsCheck) {
#ifdef NDEBUG
  GTEST_SKIP() << "reasons are shown only in builds with assertions on";
#else
  vexl_test::temp_dir dir;
  const std::string path = dir.file("short.zrk");
  vexl_test::write_file(path, bytes{'Z', 'R', 'K'});
  setenv("VEXL_SHOW_REFUSALS", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_error(path), zrk_errors::corrupt);
  const std::string said = testing::internal::GetCapturedStderr();
  unsetenv("VEXL_SHOW_REFUSALS");
  EXPECT_NE(said.find("zrk_reader.cpp:"), std::string::npos) << said;
  EXPECT_NE(said.find("file too short for header and trailer"), std::string::npos) << said;
#endif
}

}  // namespace
