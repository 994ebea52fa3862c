// RAR archives through the loader: the real fixtures read in process, the
// CRC-32 check that refuses damaged members, and the hand-over to an
// outside "unrar" (a stand-in on the search path; none is installed).
#include "vexl/files/rar_loader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

#include "tests/support/shared_data.h"
#include "tests/support/temp_dir.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/tests/rar_test_archive.h"
#include "vexl/files/tests/sevenzip_rar_stand_ins.h"
#include "vexl/files/tests/test_images.h"

namespace {

using files_test::bytes;
using files_test::error_code;
using files_test::loaded;
using vexl_test::file_exists;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::write_file;

std::string fixture(const std::string& name) { return vexl_test::shared_path("fixtures/rar/" + name); }

std::uint32_t zlib_crc(const bytes& b) {
  return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// The built archives carry made-up header CRCs, which the reader ignores;
// p7zip, which the stand-in unrar runs, checks them, so they are put right.
bytes with_header_crcs(bytes archive) {
  auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(archive[at] | archive[at + 1] << 8); };
  auto set_crc = [&](std::size_t at, std::size_t header_size) {
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, archive.data() + at + 2, static_cast<uInt>(header_size - 2)));
    archive[at] = static_cast<unsigned char>(crc);
    archive[at + 1] = static_cast<unsigned char>(crc >> 8);
  };
  std::size_t at = 7;
  set_crc(at, u16(at + 5));
  at += u16(at + 5);
  while (at + 11 <= archive.size()) {
    const std::uint32_t flags = u16(at + 3), header_size = u16(at + 5);
    const std::uint32_t data_size = (flags & 0x8000) ? (u16(at + 7) | u16(at + 9) << 16) : 0;
    set_crc(at, header_size);
    at += header_size + data_size;
  }
  return archive;
}

struct fixture_case {
  const char* file;
  const char* member;
  std::uint32_t size;
  std::uint32_t crc;  // as the fixture list confirms it
};

// Largest member the size check takes, the first of equal sizes, never a
// directory or other member of size 0.
const fixture_case fixtures[] = {
    {"koni_rar2_lz.rar", "PROSE.TXT", 15361, 0x55F7C00E},
    {"koni_rar2_lz_repeat.rar", "REPEAT.TXT", 128200, 0x8B717527},
    {"koni_rar2_audio.rar", "AUDS.RAW", 3000, 0xA9D6FF49},
    {"koni_rar2_solid.rar", "REPEAT.TXT", 128200, 0x8B717527},  // second of a solid stream
    {"junrar_BoatModernEnglish-audio-text-unpack20.rar", "BoatModernEnglish.wav", 56464, 0x82D2ED89},
    {"junrar_BoatModernEnglish-regular-unpack20.rar", "BoatModernEnglish.wav", 56464, 0x82D2ED89},
    {"rarfile_rar2-unix-owner.rar", "file.txt", 4, 0x7E3265A8},
    {"rarfile_rar202-comment-nopsw.rar", "FILE1.TXT", 7, 0x7A197DBA},  // 7 and 7: the first
    // The first volume of a set: its part of the member, whose stored CRC
    // is that of the part; the stored name keeps its '\'.
    {"rarfile_rar3-old.rar", "vols\\bigfile.txt", 102310, 0x860D67D3},
    {"libarchive_test_read_format_rar.rar", "test.txt", 20, 0xBEC8A242},  // beside a link and directories
    {"libarchive_test_read_format_rar_subblock.rar", "test.txt", 20, 0xBEC8A242},
    {"libarchive_test_read_format_rar_noeof.rar", "test.txt", 20, 0xBEC8A242},
};

TEST(RarLoader, FixturesYieldTheirLargestMemberWithItsBytes) {
  VEXL_NEED_SHARED(fixture(""));
  files_test::loader_setup setup;
  const bytes wav = read_file(fixture("junrar_BoatModernEnglish.wav"));
  for (const fixture_case& c : fixtures) {
    SCOPED_TRACE(c.file);
    const rom_file rom = load_rom_file(fixture(c.file));
    EXPECT_EQ(rom.file_name, fixture(c.file));
    EXPECT_EQ(rom.inner_name, c.member);
    EXPECT_EQ(rom.type, container_type::rar);
    EXPECT_EQ(rom.data, load_buffer.data);
    EXPECT_EQ(rom.size, c.size);
    EXPECT_EQ(zlib_crc(loaded(rom)), c.crc);
    if (c.crc == 0x82D2ED89) {
      EXPECT_EQ(loaded(rom), wav);
    }
  }
}

TEST(RarLoader, ContentFindsARarArchiveUnderAnyName) {
  VEXL_NEED_SHARED(fixture(""));
  files_test::loader_setup setup;
  vexl_test::temp_dir dir;
  files_test::sh("cp " + shell_quote(fixture("koni_rar2_solid.rar")) + " " + shell_quote(dir.file("solid.smc")));
  by_extension = 0;
  const rom_file rom = load_rom_file(dir.file("solid.smc"));
  EXPECT_EQ(rom.type, container_type::rar);
  EXPECT_EQ(zlib_crc(loaded(rom)), 0x8B717527u);
  by_extension = 1;
  EXPECT_EQ(load_rom_file(dir.file("solid.smc")).type, container_type::uncompressed);
}

TEST(RarLoader, WithoutAMemberToTakeTheLoadHasNoValidMember) {
  VEXL_NEED_SHARED(fixture(""));
  files_test::loader_setup setup;
  vexl_test::temp_dir dir;
  write_file(dir.file("junk.rar"), bytes(4000, 'j'));
  write_file(dir.file("empty.rar"), rar_test::build({}));
  EXPECT_EQ(error_code([&] { read_rar_member(dir.file("missing.rar")); }), file_errors::no_valid_member);
  EXPECT_EQ(error_code([&] { read_rar_member(dir.file("empty.rar")); }), file_errors::no_valid_member);
  EXPECT_EQ(error_code([&] { read_rar_member(fixture("rarfile_rar5-solid.rar")); }), file_errors::no_valid_member);
  // Members of 20 bytes at most: nothing the ROM-size rule takes.
  size_check = files_test::plausible_size_check;
  EXPECT_EQ(error_code([&] { read_rar_member(fixture("libarchive_test_read_format_rar.rar")); }), file_errors::no_valid_member);
  const file_errors junk = error_code([&] { read_rar_member(dir.file("junk.rar")); });
  EXPECT_TRUE(junk == file_errors::no_valid_member || junk == file_errors::extraction_failed) << junk;
}

TEST(RarLoader, OfEqualSizesTheFirstIsTakenAndSizeZeroNever) {
  files_test::loader_setup setup;
  vexl_test::temp_dir dir;
  const bytes a = files_test::make_image(0x1000, 1), b = files_test::make_image(0x1000, 2);
  rar_test::block directory = rar_test::stored("dir", {});
  directory.flags = 0x80E0;
  write_file(dir.file("ties.rar"), rar_test::build({rar_test::stored("empty.smc", {}), directory,
                                                    rar_test::stored("a.smc", a), rar_test::stored("b.smc", b)}));
  const rom_file rom = read_rar_member(dir.file("ties.rar"));
  EXPECT_EQ(rom.inner_name, "a.smc");
  EXPECT_EQ(loaded(rom), a);

  write_file(dir.file("nothing.rar"), rar_test::build({rar_test::stored("empty.smc", {}), directory}));
  EXPECT_EQ(error_code([&] { read_rar_member(dir.file("nothing.rar")); }), file_errors::no_valid_member);
}

// Names alike (case and slash kind aside) are still two members: the one
// chosen is extracted by its place, with its own size and CRC-32, whichever
// comes first in the archive.
TEST(RarLoader, OfMembersWithAlikeNamesTheChosenOneLoads) {
  files_test::loader_setup setup;
  vexl_test::temp_dir dir;
  const bytes small = files_test::make_image(0x800, 3), image = files_test::make_image(0x1000, 4);
  write_file(dir.file("alike.rar"),
             rar_test::build({rar_test::stored("GAMES\\ROM.SMC", small), rar_test::stored("games/rom.smc", image)}));
  rom_file rom = read_rar_member(dir.file("alike.rar"));
  EXPECT_EQ(rom.inner_name, "games/rom.smc");
  EXPECT_EQ(loaded(rom), image);

  // A 100-byte text that the ROM-size rule refuses, before the ROM of the
  // same name in other letters: the ROM loads, and the text never does.
  size_check = files_test::plausible_size_check;
  const bytes rom_image = files_test::make_image(0x8000, 5);
  write_file(dir.file("case.rar"),
             rar_test::build({rar_test::stored("GAME.SMC", bytes(100, 't')), rar_test::stored("game.smc", rom_image)}));
  rom = read_rar_member(dir.file("case.rar"));
  EXPECT_EQ(rom.inner_name, "game.smc");
  EXPECT_EQ(rom.size, rom_image.size());
  EXPECT_EQ(loaded(rom), rom_image);
}

class RarOutside : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = bin_.file("log");
    write_file(log_, {});
    stand_ins::unrar(bin_.path(), log_);
    path_ = std::make_unique<stand_ins::search_path>(bin_.path() + ":/usr/bin:/bin");
    unsetenv("STAND_IN_UNRAR");
  }
  void TearDown() override { unsetenv("STAND_IN_UNRAR"); }

  std::vector<stand_ins::logged_call> calls() {
    auto c = stand_ins::read_log(log_);
    write_file(log_, {});
    return c;
  }

  void expect_private_and_gone(const std::vector<stand_ins::logged_call>& logged) {
    for (const auto& c : logged) {
      EXPECT_EQ(c.dir.rfind("/tmp/vexl-", 0), 0u) << c.dir;
      EXPECT_EQ(c.mode, "700") << c.dir;
      EXPECT_FALSE(file_exists(c.dir)) << c.dir << " was left behind";
    }
  }

  // A member the reader leaves to "unrar": stored, but marked as made by a
  // later RAR version, under a Windows name with a directory part.
  std::string later_version_archive(const std::string& name, const bytes& image) {
    rar_test::block member = rar_test::stored(name, image);
    member.unp_ver = 29;
    member.host_os = 2;
    write_file(work_.file("later.rar"),
               with_header_crcs(rar_test::build({rar_test::stored("small.txt", bytes(0x100, 's')), member})));
    return work_.file("later.rar");
  }

  files_test::loader_setup setup_;
  vexl_test::temp_dir bin_, work_;
  std::string log_;
  std::unique_ptr<stand_ins::search_path> path_;
};

TEST_F(RarOutside, AMemberOfALaterVersionIsExtractedByUnrar) {
  const bytes image = files_test::make_image(0x40000, 5);
  const std::string path = later_version_archive("games\\-game.smc", image);
  const rom_file rom = load_rom_file(path);
  EXPECT_EQ(rom.file_name, path);
  EXPECT_EQ(rom.inner_name, "games/-game.smc");
  EXPECT_EQ(rom.type, container_type::rar);
  EXPECT_EQ(rom.data, load_buffer.data);
  EXPECT_EQ(loaded(rom), image);

  const auto logged = calls();
  ASSERT_EQ(logged.size(), 1u);
  const std::vector<std::string> arguments = {"e", "-inul", "-y", "-p-", "--", path, "games/-game.smc"};
  EXPECT_EQ(logged[0].arguments, arguments);
  EXPECT_EQ(logged[0].left, std::vector<std::string>{"-game.smc"});
  expect_private_and_gone(logged);
}

TEST_F(RarOutside, WhatUnrarLeavesDecidesTheCode) {
  const bytes image = files_test::make_image(0x40000, 6);
  const std::string path = later_version_archive("dir\\rom.smc", image);
  const struct {
    const char* behaviour;
    file_errors code;
  } cases[] = {
      {"status1", file_errors::none},               // 1 is a warning: the file it wrote counts
      {"exit 1", file_errors::cannot_open},         // ... but nothing was written
      {"nothing", file_errors::cannot_open},        // success without a file
      {"link", file_errors::cannot_open},           // a link is never followed
      {"empty1", file_errors::extraction_failed},   // an empty file and status 1, as some unrar clones leave
      {"other", file_errors::extraction_failed},    // bytes that are not the chosen member's: its CRC-32 tells
      {"exit 2", file_errors::extraction_failed},
      {"exit 3", file_errors::extraction_failed},
      {"exit 255", file_errors::extraction_failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    setenv("STAND_IN_UNRAR", c.behaviour, 1);
    rom_file rom;
    const file_errors code = error_code([&] { rom = read_rar_member(path); });
    EXPECT_EQ(code, c.code);
    if (code == file_errors::none) {
      EXPECT_EQ(loaded(rom), image);
    }
    const auto logged = calls();
    EXPECT_EQ(logged.size(), 1u);
    expect_private_and_gone(logged);
  }
}

TEST_F(RarOutside, WithoutUnrarTheHandOverFailsTheExtraction) {
  const std::string path = later_version_archive("rom.smc", files_test::make_image(0x40000, 7));
  vexl_test::temp_dir nothing;
  stand_ins::search_path empty(nothing.path());
  EXPECT_EQ(error_code([&] { read_rar_member(path); }), file_errors::extraction_failed);
}

TEST_F(RarOutside, RealLaterVersionArchivesGoToUnrar) {
  VEXL_NEED_SHARED(fixture(""));
  // p7zip here cannot unpack RAR 3 data, so the stand-in fails as an unrar
  // would on a damaged member: the load ends in 5 either way.
  const struct {
    const char* file;
    const char* member;
  } cases[] = {
      {"junrar_BoatModernEnglish-audio-text-unpack30.rar", "BoatModernEnglish.wav"},
      {"rarfile_rar3-solid.rar", "stest1.txt"},
      {"rarfile_seektest.rar", "stest1.txt"},  // 2048 and 2048: the first, of version 29
      {"libarchive_test_read_format_rar_invalid1.rar", "test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(error_code([&] { read_rar_member(fixture(c.file)); }), file_errors::extraction_failed);
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    ASSERT_EQ(logged[0].arguments.size(), 7u);
    EXPECT_EQ(logged[0].arguments[6], c.member);
    expect_private_and_gone(logged);
  }
}

TEST_F(RarOutside, DamagedMembersAreRefusedNotLoadedAsWrongBytes) {
  VEXL_NEED_SHARED(fixture(""));
  const bytes lz = read_file(fixture("koni_rar2_lz.rar"));
  const bytes solid = read_file(fixture("koni_rar2_solid.rar"));
  const bytes data = files_test::make_image(0x2000, 8);

  std::vector<std::pair<std::string, bytes>> damaged;
  bytes b = lz;
  b[b.size() / 2] ^= 0x10;
  damaged.push_back({"a bit of the packed data", b});
  b = solid;
  b[b.size() - 100] ^= 0x01;
  damaged.push_back({"a bit near the end of a solid stream", b});
  damaged.push_back({"a compressed member cut short", bytes(lz.begin(), lz.end() - 500)});
  const bytes stored = rar_test::build({rar_test::stored("CUT.SMC", data)});
  damaged.push_back({"a stored member cut short", bytes(stored.begin(), stored.end() - 0x400)});
  rar_test::block wrong_crc = rar_test::stored("ROM.SMC", data);
  wrong_crc.file_crc ^= 0x80000000u;
  damaged.push_back({"a stored CRC that does not match", rar_test::build({wrong_crc})});
  // Nothing is deciphered: the bytes as stored are not the member's.
  rar_test::block enciphered = rar_test::stored("ROM.SMC", files_test::random_bytes(0x2000, 9));
  enciphered.file_crc = zlib_crc(data);
  enciphered.flags |= 0x0004;
  damaged.push_back({"an enciphered member", rar_test::build({enciphered})});

  for (const auto& d : damaged) {
    SCOPED_TRACE(d.first);
    write_file(work_.file("damaged.rar"), d.second);
    EXPECT_EQ(error_code([&] { load_rom_file(work_.file("damaged.rar")); }), file_errors::extraction_failed);
  }
  EXPECT_TRUE(calls().empty()) << "damage is no reason to run unrar";
}

}  // namespace
