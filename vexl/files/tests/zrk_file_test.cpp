// ZRK in the file layer: the container is chosen by ".zrk" or by its
// signature, the largest acceptable member is loaded by its place in the
// table, a damaged archive is an extraction error, and an image written
// back is a solid one-member archive that reads independently.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/tests/test_images.h"
#include "vexl/files/write_rom.h"
#include "vexl/files/zrk_file.h"
#include "zrk/tests/zrk_oracle.h"
#include "zrk/zrk_writer.h"

using namespace files_test;
using vexl_test::read_file;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

struct member {
  const char* name;
  bytes data;
};

void write_archive(const std::string& path, const std::vector<member>& members, std::uint32_t chunk = 0) {
  ZRK::zrk_writer w(path.c_str(), 0, chunk);
  for (const member& m : members) w.add_file(m.name, m.data.data(), static_cast<std::uint32_t>(m.data.size()), 0, "");
  w.finish();
}

TEST(ZrkFile, TheLargestAcceptableMemberIsLoaded) {
  loader_setup setup(0x20000);
  temp_dir dir;
  const std::string path = dir.file("a.zrk");
  const bytes half = make_image(0x8000, 1), whole = make_image(0x10000, 2), other = make_image(0x10000, 3);
  for (std::uint32_t chunk : {0u, 0x4000u}) {
    write_archive(path, {{"half.smc", half}, {"whole.smc", whole}}, chunk);
    rom_file rom = load_rom_file(path);
    EXPECT_EQ(rom.type, container_type::zrk);
    EXPECT_EQ(rom.inner_name, "whole.smc");
    EXPECT_EQ(rom.file_name, path);
    EXPECT_EQ(loaded(rom), whole);

    // Of two equal sizes the first; two members of one name each keep
    // their own bytes, whichever is chosen.
    write_archive(path, {{"game.smc", half}, {"game.smc", whole}, {"game.smc", other}}, chunk);
    EXPECT_EQ(loaded(load_rom_file(path)), whole);

    // A member the size check refuses is passed over.
    size_check = plausible_size_check;
    write_archive(path, {{"big.smc", make_image(0x20001, 4)}, {"tiny.txt", bytes(100, 'x')}, {"ok.smc", half}}, chunk);
    EXPECT_EQ(loaded(load_rom_file(path)), half);
    write_archive(path, {{"readme.txt", bytes(100, 'x')}, {"empty", {}}}, chunk);
    EXPECT_EQ(error_code([&] { load_rom_file(path); }), file_errors::no_valid_member);
    size_check = default_size_check;
  }
}

TEST(ZrkFile, ChosenByExtensionOrBySignature) {
  loader_setup setup;
  temp_dir dir;
  const bytes image = make_image(40000, 5);
  write_archive(dir.file("g.ZRK"), {{"g.sfc", image}});
  EXPECT_EQ(load_rom_file(dir.file("g.ZRK")).type, container_type::zrk);
  // Under another name it is a plain file, unless names are not trusted.
  std::rename(dir.file("g.ZRK").c_str(), dir.file("g.smc").c_str());
  EXPECT_EQ(load_rom_file(dir.file("g.smc")).type, container_type::uncompressed);
  by_extension = 0;
  rom_file rom = load_rom_file(dir.file("g.smc"));
  EXPECT_EQ(rom.type, container_type::zrk);
  EXPECT_EQ(loaded(rom), image);
  // The signature is "ZRK" and a zero byte: the rest is the archive's to
  // judge, and a broken header is an extraction error.
  write_file(dir.file("sig"), {'Z', 'R', 'K', 0x00, 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(error_code([&] { load_rom_file(dir.file("sig")); }), file_errors::extraction_failed);
  write_file(dir.file("zrk"), {'Z', 'R', 'K', 0x01, 'N', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(load_rom_file(dir.file("zrk")).type, container_type::uncompressed);
  write_file(dir.file("short"), {'Z', 'R', 'K'});
  EXPECT_EQ(error_code([&] { load_rom_file(dir.file("short")); }), file_errors::exceeds_buffer);
}

TEST(ZrkFile, AnArchiveThatDoesNotReadIsAnExtractionError) {
  loader_setup setup;
  temp_dir dir;
  const std::string path = dir.file("d.zrk");
  // A missing or plain file under a ZRK name.
  EXPECT_EQ(error_code([&] { load_rom_file(dir.file("none.zrk")); }), file_errors::extraction_failed);
  write_file(path, make_image(5000, 6));
  EXPECT_EQ(error_code([&] { load_rom_file(path); }), file_errors::extraction_failed);
  // A flipped bit in the data: refused, and never loaded as a wrong image.
  write_archive(path, {{"g.smc", make_image(60000, 7)}});
  bytes file = read_file(path);
  file[100] ^= 0x01;
  write_file(path, file);
  EXPECT_EQ(error_code([&] { load_rom_file(path); }), file_errors::extraction_failed);
  // A version the reader does not know.
  file[100] ^= 0x01;
  file[5] = 2;
  write_file(path, file);
  EXPECT_EQ(error_code([&] { load_rom_file(path); }), file_errors::extraction_failed);
}

TEST(ZrkFile, AnImageIsWrittenBackAsASolidArchiveOfOneMember) {
  loader_setup setup;
  temp_dir dir;
  const bytes image = make_image(0x8000 + 512, 8);
  const bytes old = {'o', 'l', 'd'};
  for (container_type type : {container_type::zrk, container_type::rar, container_type::seven_zip}) {
    const std::string path = dir.file("game.rar");
    write_file(path, old);
    save_rom_file(path, "some/dir/Game (U).smc", static_cast<std::uint32_t>(image.size()),
                  const_cast<unsigned char*>(image.data()), type);
    zrk_oracle::archive a;
    std::string error;
    ASSERT_TRUE(zrk_oracle::read_archive(read_file(path), a, error)) << error;
    EXPECT_EQ(a.version, 1u);
    EXPECT_EQ(a.chunk_size, 0u);
    ASSERT_EQ(a.blocks.size(), 1u);
    // Level 2: 32 MiB halved while the half still reaches the image.
    EXPECT_EQ(a.blocks[0][1] << 24 | a.blocks[0][2] << 16 | a.blocks[0][3] << 8 | a.blocks[0][4], 0x10000);
    ASSERT_EQ(a.members.size(), 1u);
    EXPECT_EQ(a.members[0].name, "Game (U).smc");
    EXPECT_EQ(a.members[0].comment, "");
    EXPECT_TRUE(a.members[0].data == image);
    EXPECT_NE(a.members[0].dos_date, 0x21);  // today, not a default
    rom_file rom = read_zrk_member(path);
    EXPECT_EQ(rom.inner_name, "Game (U).smc");
    EXPECT_EQ(loaded(rom), image);
  }
  // A container name without a last part gives way to the file's name.
  save_rom_file(dir.file("x.zrk"), "dir/", 3, const_cast<unsigned char*>(old.data()), container_type::zrk);
  EXPECT_EQ(read_zrk_member(dir.file("x.zrk")).inner_name, "x.zrk");
}

// Written back into its own archive, the image takes its member's place
// and the others are carried over from a chunked archive into a solid one;
// what cannot be done leaves the archive as it was.
TEST(ZrkFile, AnImageIsWrittenBackBesideTheOtherMembers) {
  loader_setup setup;
  temp_dir dir;
  const std::string path = dir.file("mixed.zrk");
  const bytes readme = make_image(3000, 9), image = make_image(0x8000, 10), notes = make_image(700, 11);
  write_archive(path, {{"docs/readme.txt", readme}, {"roms/game.smc", image}, {"notes.nfo", notes}}, 0x1000);
  bytes changed = make_image(0x8000 + 512, 12);
  rom_file rom = read_zrk_member(path);
  rom.data = changed.data();
  rom.size = static_cast<std::uint32_t>(changed.size());
  rewrite_zrk_file(rom, "roms/game.smc");
  zrk_oracle::archive a;
  std::string error;
  ASSERT_TRUE(zrk_oracle::read_archive(read_file(path), a, error)) << error;
  EXPECT_EQ(a.chunk_size, 0u);
  ASSERT_EQ(a.members.size(), 3u);
  EXPECT_EQ(a.members[0].name, "docs/readme.txt");
  EXPECT_TRUE(a.members[0].data == readme);
  EXPECT_EQ(a.members[1].name, "roms/game.smc");  // unchanged, as stored
  EXPECT_TRUE(a.members[1].data == changed);
  EXPECT_EQ(a.members[2].name, "notes.nfo");
  EXPECT_TRUE(a.members[2].data == notes);

  const bytes before = read_file(path);
  const struct {
    const char* what;
    std::string loaded_member;
    std::string new_name;
  } refusals[] = {
      {"the member it came from is gone", "roms/other.smc", "roms/game.smc"},
      {"the new name is another member's", "roms/game.smc", "notes.nfo"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    rom.inner_name = c.new_name;
    EXPECT_EQ(error_code([&] { rewrite_zrk_file(rom, c.loaded_member); }), file_errors::write_failed);
    EXPECT_EQ(read_file(path), before);
  }
  // A set of more than 16 MiB is left as it was, whatever the change; one
  // within it is left as it was when the changed image would take it past
  // 16 MiB, and carried over when it would not.
  const bytes fill(0x1000000 - 0x8000 - 3700, 0x33);
  write_archive(path, {{"docs/readme.txt", readme}, {"roms/game.smc", image}, {"fill.bin", fill}, {"notes.nfo", notes}});
  const bytes at_the_line = read_file(path);
  write_archive(path, {{"roms/game.smc", image}, {"fill.bin", fill}, {"notes.nfo", bytes(3701, 1)}});
  const bytes past_the_line = read_file(path);
  const struct {
    const char* what;
    const bytes& archive;
    std::uint32_t new_size;
    file_errors expected;
  } too_large[] = {
      {"exactly 16 MiB, one byte more", at_the_line, 0x8000 + 1, file_errors::would_be_too_large},
      {"exactly 16 MiB, a copier header more", at_the_line, 0x8000 + 512, file_errors::would_be_too_large},
      {"one byte over, unchanged in size", past_the_line, 0x8000, file_errors::too_large_to_rewrite},
      {"one byte over, a copier header less", past_the_line, 0x8000 - 512, file_errors::too_large_to_rewrite},
  };
  rom.inner_name = "roms/game.smc";
  rom.data = changed.data();
  for (const auto& c : too_large) {
    SCOPED_TRACE(c.what);
    write_file(path, c.archive);
    rom.size = c.new_size;
    EXPECT_EQ(error_code([&] { rewrite_zrk_file(rom, "roms/game.smc"); }), c.expected);
    EXPECT_EQ(read_file(path), c.archive);
  }
  write_file(path, at_the_line);
  rom.size = 0x8000;
  rewrite_zrk_file(rom, "roms/game.smc");
  ASSERT_TRUE(zrk_oracle::read_archive(read_file(path), a, error)) << error;
  ASSERT_EQ(a.members.size(), 4u);
  EXPECT_TRUE(a.members[1].data == bytes(changed.begin(), changed.begin() + 0x8000));
  EXPECT_TRUE(a.members[2].data == fill);
}

}  // namespace
