// Writing an image back into the zip archive it came from: the archive's
// other members are carried over exactly as they were stored, checked by
// the zip tools themselves.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_samples.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/zip_file.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::read_file;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;
using vexl_test::zip_listing;

namespace {

std::string in_dir(const temp_dir& dir, const std::string& command) {
  return "cd " + shell_quote(dir.path()) + " && " + command;
}

// A zip made by the zip tool: a folder with the image and a text, a
// second text beside it, an archive comment.
struct mixed_archive {
  temp_dir dir;
  bytes image = make_image(0x40000, 5);
  bytes readme = make_image(3000, 6);
  bytes notes = make_image(700, 7);
  std::string path = dir.file("mixed.zip");

  mixed_archive() {
    sh(in_dir(dir, "mkdir -p src/roms"));
    write_file(dir.file("src/roms/game.smc"), image);
    write_file(dir.file("src/roms/readme.txt"), readme);
    write_file(dir.file("src/notes.nfo"), notes);
    sh(in_dir(dir, "cd src && touch -d 2001-02-03T04:05:06 roms/readme.txt notes.nfo && "
                   "zip -q -X ../mixed.zip roms/ roms/readme.txt roms/game.smc notes.nfo && "
                   "echo 'the comment' | zip -q -z ../mixed.zip"));
  }

  bytes member(const std::string& name) const {
    sh("unzip -p " + shell_quote(path) + " " + shell_quote(name) + " > " + shell_quote(dir.file("x")));
    return read_file(dir.file("x"));
  }
};

rom_file loaded_record(mixed_archive& a, bytes& data, const std::string& inner) {
  rom_file rom;
  rom.file_name = a.path;
  rom.inner_name = inner;
  rom.size = static_cast<std::uint32_t>(data.size());
  rom.type = container_type::zip;
  rom.data = data.data();
  return rom;
}

// What says how a zip_listing line's name is read: the host it was made
// on and the UTF-8 flag.
std::string name_reading(const std::string& line) {
  const auto made_by = line.find(" made_by="), flags = line.find(" flags=");
  if (made_by == std::string::npos || flags == std::string::npos) return "?";
  return std::to_string(std::stoul(line.substr(made_by + 9)) >> 8) + " " +
         std::to_string(std::stoul(line.substr(flags + 7)) & 0x800);
}

TEST(ZipRewrite, OtherMembersAreCarriedOverUnchanged) {
  loader_setup setup;
  mixed_archive a;
  sh("cp " + shell_quote(a.path) + " " + shell_quote(a.dir.file("before.zip")));

  bytes changed = make_image(0x40000 - 512, 9);
  rewrite_zip_file(loaded_record(a, changed, "roms/game.smc"), "roms/game.smc");

  sh("unzip -tqq " + shell_quote(a.path));
  EXPECT_EQ(a.member("roms/game.smc"), changed);
  EXPECT_EQ(a.member("roms/readme.txt"), a.readme);
  EXPECT_EQ(a.member("notes.nfo"), a.notes);
  // Names, order, dates, attributes and the archive comment stay.
  sh("unzip -z " + shell_quote(a.path) + " | grep -qx 'the comment'");
  sh("unzip -Z1 " + shell_quote(a.dir.file("before.zip")) + " > " + shell_quote(a.dir.file("o1")) + " && unzip -Z1 " +
     shell_quote(a.path) + " > " + shell_quote(a.dir.file("o2")));
  EXPECT_EQ(read_file(a.dir.file("o1")), read_file(a.dir.file("o2")));
  sh("unzip -Zl " + shell_quote(a.dir.file("before.zip")) + " roms/readme.txt notes.nfo | grep -v Archive > " +
     shell_quote(a.dir.file("l1")) + " && unzip -Zl " + shell_quote(a.path) + " roms/readme.txt notes.nfo | grep -v Archive > " +
     shell_quote(a.dir.file("l2")));
  EXPECT_EQ(read_file(a.dir.file("l1")), read_file(a.dir.file("l2")));

  // The rewritten archive loads back the new image.
  rom_file back = read_zip_member(a.path);
  EXPECT_EQ(back.inner_name, "roms/game.smc");
  EXPECT_EQ(loaded(back), changed);
}

// A new name is the base name alone, whatever folder part the stored name
// or the new one had: no folder is ever written anew into an archive.
TEST(ZipRewrite, ARenamedImageTakesItsBaseNameInItsPlace) {
  loader_setup setup;
  for (const char* new_name : {"Some Game (U).SMC", "../../x/Some Game (U).SMC", "/abs/Some Game (U).SMC"}) {
    SCOPED_TRACE(new_name);
    mixed_archive a;
    rewrite_zip_file(loaded_record(a, a.image, new_name), "roms/game.smc");
    sh("unzip -Z1 " + shell_quote(a.path) + " > " + shell_quote(a.dir.file("names")));
    auto names = read_file(a.dir.file("names"));
    EXPECT_EQ(std::string(names.begin(), names.end()), "roms/\nroms/readme.txt\nSome Game (U).SMC\nnotes.nfo\n");
    EXPECT_EQ(a.member("Some Game (U).SMC"), a.image);
    EXPECT_EQ(a.member("notes.nfo"), a.notes);
  }
}

TEST(ZipRewrite, RefusalsLeaveTheArchiveAsItWas) {
  loader_setup setup;
  struct refusal {
    const char* what;
    std::string loaded_member;
    std::string new_name;
  } cases[] = {
      {"the member it came from is gone", "roms/other.smc", "roms/game.smc"},
      {"the new name is another member's", "roms/game.smc", "notes.nfo"},
  };
  for (const auto& c : cases) {
    mixed_archive a;
    bytes original = read_file(a.path);
    bytes changed = make_image(0x40000, 11);
    EXPECT_EQ(error_code([&] { rewrite_zip_file(loaded_record(a, changed, c.new_name), c.loaded_member); }),
              file_errors::write_failed)
        << c.what;
    EXPECT_EQ(read_file(a.path), original) << c.what;
    EXPECT_EQ(dir_entries(a.dir.path()), (std::vector<std::string>{"mixed.zip", "src"})) << c.what;
  }
}

// Names, comments and extra fields of every other member, and the archive
// comment, come back with their stored bytes, as the listing made without
// minizip shows; the image member keeps its whole stored name unless it is
// renamed, though it was loaded under the first 255 bytes of it.
TEST(ZipRewrite, StoredNamesCommentsAndExtraFieldsAreCarriedWhole) {
  loader_setup setup;
  const std::string long_name = "d00_" + std::string(131, 'x') + "/" + std::string(133, 'y') + "/game.smc";
  const struct {
    const char* sample;
    const char* new_name;      // null: inner_name left as loaded
    std::string image_member;  // the image's stored name afterwards
  } cases[] = {
      {"long-name", nullptr, long_name},
      {"long-name", "game.smc", long_name},  // the same base name: no rename
      {"long-name", "roms/Other Game.smc", "Other Game.smc"},
      {"odd-fields", nullptr, "game.smc"},
      {"damaged-extra", nullptr, "game.smc"},  // a 3-byte tail after the last field
      {"nul-image-name", "New Game.smc", "New Game.smc"},
      {"utf8-image-name", nullptr, "Spiele/Pokémon – ポケモン.smc"},  // and its UTF-8 flag
  };
  temp_dir samples;
  ASSERT_TRUE(vexl_test::make_zip_samples(samples.path(), make_image(0x40000, 21)));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " as " + (c.new_name != nullptr ? c.new_name : "loaded"));
    temp_dir dir;
    const std::string path = dir.file("a.zip");
    write_file(path, read_file(samples.file(std::string(c.sample) + ".zip")));
    const auto before = zip_listing(path);
    ASSERT_FALSE(before.empty());

    rom_file rom = read_zip_member(path);
    const std::string loaded_member = rom.inner_name;
    if (std::string(c.sample) == "long-name") {
      EXPECT_EQ(loaded_member, long_name.substr(0, 255));
    }
    bytes changed = make_image(0x40000 + 512, 22);
    rom.data = changed.data();
    rom.size = static_cast<std::uint32_t>(changed.size());
    if (c.new_name != nullptr) rom.inner_name = c.new_name;
    const file_errors written = error_code([&] { rewrite_zip_file(rom, loaded_member); });
    EXPECT_EQ(written, file_errors::none);
    if (written != file_errors::none) continue;

    sh("unzip -tqq " + shell_quote(path));
    const auto after = zip_listing(path);
    const auto image_lines = vexl_test::lines_other_than_the_image_kept(before, after, c.image_member);
    EXPECT_EQ(image_lines.size(), 1u);
    for (std::size_t i : image_lines) {
      if (vexl_test::listed_names(before[i]) == vexl_test::listed_names(after[i])) {
        EXPECT_EQ(name_reading(after[i]), name_reading(before[i])) << "a kept name is read as before";
      }
    }
    sh("unzip -p " + shell_quote(path) + " " + shell_quote(c.image_member) + " > " + shell_quote(dir.file("x")));
    EXPECT_EQ(read_file(dir.file("x")), changed);
    // Loaded again, the long name is still seen under its first 255 bytes.
    EXPECT_EQ(read_zip_member(path).inner_name, c.image_member.substr(0, 255));
  }
}

// minizip takes names and comments as C strings: a stored one with a NUL
// inside cannot be written again. Nor can a member comment that minizip's
// reader looks for in the wrong place (after an extra field with a damaged
// tail or a zip64 block). The archive stays as it was.
TEST(ZipRewrite, ValuesMinizipCannotCarryLeaveTheArchiveAsItWas) {
  loader_setup setup;
  temp_dir samples;
  ASSERT_TRUE(vexl_test::make_zip_samples(samples.path(), make_image(0x40000, 23)));
  for (const char* sample : {"nul-folder", "nul-member-comment", "nul-archive-comment", "nul-image-name",
                             "damaged-extra-comment", "zip64-extra-comment"}) {
    SCOPED_TRACE(sample);
    temp_dir dir;
    const std::string path = dir.file("a.zip");
    const bytes original = read_file(samples.file(std::string(sample) + ".zip"));
    write_file(path, original);
    rom_file rom = read_zip_member(path);
    bytes changed = make_image(0x40000, 24);
    rom.data = changed.data();
    EXPECT_EQ(error_code([&] { rewrite_zip_file(rom, rom.inner_name); }), file_errors::write_failed);
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"a.zip"});
  }
}

TEST(ZipRewrite, AnEncryptedMemberIsNotCarriedOverBlind) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(0x20000, 3);
  write_file(dir.file("game.smc"), image);
  write_file(dir.file("secret.txt"), make_image(100, 4));
  sh(in_dir(dir, "zip -q a.zip game.smc && zip -q -P pw a.zip secret.txt"));
  bytes original = read_file(dir.file("a.zip"));
  rom_file rom = read_zip_member(dir.file("a.zip"));
  EXPECT_EQ(error_code([&] { rewrite_zip_file(rom, "game.smc"); }), file_errors::write_failed);
  EXPECT_EQ(read_file(dir.file("a.zip")), original);
}

TEST(ZipRewrite, CountsTheMembersBesideTheImage) {
  temp_dir dir;
  write_file(dir.file("a.smc"), make_image(100, 1));
  write_file(dir.file("b.txt"), make_image(10, 2));
  sh(in_dir(dir, "mkdir d && zip -q one.zip a.smc && zip -q two.zip a.smc b.txt && zip -q folder.zip d/ a.smc"));
  EXPECT_EQ(zip_other_members(dir.file("one.zip")), 0u);
  EXPECT_EQ(zip_other_members(dir.file("two.zip")), 1u);
  EXPECT_EQ(zip_other_members(dir.file("folder.zip")), 0u);  // an empty folder entry holds nothing
  EXPECT_EQ(zip_other_members(dir.file("a.smc")), 0u);       // no zip at all
}

}  // namespace
