// The writers of -split's pieces, in-process: which pieces are written and
// under which names, the found counter, and the files they never replace.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/split_parts.h"

namespace {

using vexl_test::bytes;
using vexl_test::temp_dir;

// Points split_dir at a scratch directory and catches the messages.
class SplitParts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = scratch.path() + "/";
    buffer.assign(dir.begin(), dir.end());
    buffer.resize(dir.size() + 65536, '\0');
    split_dir = buffer.data();
    message_stream = &messages;
  }
  void TearDown() override {
    split_dir = nullptr;
    message_stream = &std::cerr;
  }

  temp_dir scratch;
  std::vector<char> buffer;
  std::ostringstream messages;
};

bytes piece_with_crc(std::uint32_t size, std::uint32_t crc, std::uint32_t seed = 3) {
  bytes data = vexl_test::random_bytes(size, seed);
  crc32_forge(crc32_of(data.data(), size - 4), crc, data.data() + size - 4);
  return data;
}

std::string zip_member_list(const std::string& zip) {
  temp_dir capture;
  vexl_test::run_shell("unzip -Z1 " + vexl_test::shell_quote(zip) + " >" + capture.file("list"));
  const auto list = vexl_test::read_file(capture.file("list"));
  return std::string(list.begin(), list.end());
}

TEST_F(SplitParts, AKnownPieceIsWrittenUnderItsDatabaseNameAndCounted) {
  // "Derby Stallion II", Japan, revision 1.1.
  const std::uint32_t slot = db_find_crc(0x003764E5u);
  ASSERT_NE(slot, 0u);
  const std::uint32_t found_before = rom_db[slot].found;
  bytes piece = piece_with_crc(0x8000, 0x003764E5u);

  EXPECT_EQ(write_split_part(piece.data(), 0x8000, ".BS"), slot);
  EXPECT_EQ(rom_db[slot].found, found_before + 1);
  EXPECT_EQ(messages.str(), "");
  const std::string zip = scratch.file("Derby Stallion II (J) (R1.1).ZIP");
  EXPECT_EQ(zip_member_list(zip), "Derby Stallion II (J) (R1.1).BS\n");
  EXPECT_EQ(std::string(split_dir), scratch.path() + "/") << "split_dir keeps its text";
}

TEST_F(SplitParts, AnUnknownPieceLeavesNoFileAndNoMessage) {
  bytes piece = vexl_test::random_bytes(0x8000, 5);
  ASSERT_EQ(db_find_crc(crc32_of(piece.data(), 0x8000)), 0u);
  const std::uint32_t unknown_before = rom_db[0].found;
  EXPECT_EQ(write_split_part(piece.data(), 0x8000, ".ST"), 0u);
  EXPECT_EQ(rom_db[0].found, unknown_before);
  EXPECT_EQ(messages.str(), "");
  EXPECT_EQ(vexl_test::run_shell("test -z \"$(ls -A " + vexl_test::shell_quote(scratch.path()) + ")\""), 0);
}

TEST_F(SplitParts, AnExistingFileIsNeverReplaced) {
  const std::string zip = scratch.file("Poi Poi Ninja World (J).ZIP");
  vexl_test::write_file(zip, bytes{'o', 'l', 'd'});
  bytes piece = piece_with_crc(0x8000, 0x32B2B3DDu);
  const std::uint32_t slot = db_find_crc(0x32B2B3DDu);
  const std::uint32_t found_before = rom_db[slot].found;

  EXPECT_EQ(write_split_part(piece.data(), 0x8000, ".ST"), slot);
  EXPECT_EQ(messages.str(), "Error in creating " + zip + "\n");
  EXPECT_TRUE(vexl_test::read_file(zip) == (bytes{'o', 'l', 'd'}));
  // Not written: no copy of the game is in the split directory, so none
  // may make another one a duplicate.
  EXPECT_EQ(rom_db[slot].found, found_before) << "a piece not written is not counted";
}

TEST_F(SplitParts, AFileThatCannotBeCreatedIsReportedNotThrown) {
  bytes data = vexl_test::random_bytes(1000, 9);
  const std::string missing = scratch.file("no such dir/X.ZIP");
  EXPECT_FALSE(create_output_file(missing, "X.BIN", 1000, data.data(), container_type::zip));
  EXPECT_EQ(messages.str(), "Error in creating " + missing + "\n");
  EXPECT_FALSE(vexl_test::file_exists(missing));
}

// A database name that would climb out of split_dir, or name a file in a
// folder below it, becomes one file inside it, archive and member alike.
TEST_F(SplitParts, APieceNameStaysOneFileInsideTheSplitDirectory) {
  const struct {
    const char* full_name;
    std::uint8_t country, revision;
    const char* zip;
    const char* member;
  } cases[] = {
      {"../../escaped", 0, 0, ".._.._escaped (J).ZIP", ".._.._escaped (J).BS"},
      {"sub/dir\nname", 1, 0x01, "sub_dir_name (U) (R1.1).ZIP", "sub_dir_name (U) (R1.1).BS"},
      {"..", 255, 0, "__.ZIP", "__.BS"},
  };
  const std::uint32_t slot = db_find_crc(0x003764E5u);
  ASSERT_NE(slot, 0u);
  rom_db_entry& record = rom_db[slot];
  const rom_db_entry saved = record;
  bytes piece = piece_with_crc(0x8000, 0x003764E5u);
  for (const auto& c : cases) {
    temp_dir outer;
    const std::string dir = outer.file("split") + "/";
    ASSERT_EQ(vexl_test::run_shell("mkdir " + vexl_test::shell_quote(dir)), 0);
    std::vector<char> text(dir.begin(), dir.end());
    text.push_back('\0');
    split_dir = text.data();
    record.full_name = c.full_name;
    record.country = c.country;
    record.revision = c.revision;

    EXPECT_EQ(write_split_part(piece.data(), 0x8000, ".BS"), slot) << c.zip;
    EXPECT_EQ(messages.str(), "") << c.zip;
    EXPECT_EQ(zip_member_list(dir + c.zip), std::string(c.member) + "\n") << c.zip;
    // Nothing else anywhere under the outer folder.
    EXPECT_EQ(vexl_test::run_shell("test \"$(find " + vexl_test::shell_quote(outer.path()) + " -type f | wc -l)\" = 1"),
              0)
        << c.zip;
  }
  record = saved;
}

// Part names join split_dir and a database name: no name may reach another
// directory.
TEST(SplitPartNames, NoDatabaseNameHoldsASlash) {
  for (std::uint32_t slot = 1; slot < rom_db_count; ++slot)
    EXPECT_EQ(std::strchr(rom_db[slot].full_name, '/'), nullptr) << rom_db[slot].full_name;
}

}  // namespace
