// Zip archives made by the zip tool (and, for names it will not store, by
// minizip): which member is taken, under which name, and the codes.
#include <gtest/gtest.h>
#include <zip.h>

#include "tests/support/temp_dir.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/zip_file.h"
#include "vexl/files/tests/test_images.h"

using namespace files_test;
using vexl_test::shell_quote;
using vexl_test::temp_dir;
using vexl_test::write_file;

namespace {

// Runs the command from inside the temp dir, so zip stores relative member names; the && keeps the
// command from running if cd fails.
std::string in_dir(const temp_dir& dir, const std::string& command) {
  return "cd " + shell_quote(dir.path()) + " && " + command;
}

// Writes an archive with minizip: members in the order given.
void write_zip_with(const std::string& path, const std::vector<std::pair<std::string, bytes>>& members) {
  // APPEND_STATUS_CREATE starts a new archive. Because ASSERT_* can only return from a void
  // function, a failed step ends this helper early and leaves the archive unfinished.
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& m : members) {
    // Each member gets no file info, no local or central extra field, no comment, and is deflated
    // at level 6.
    ASSERT_EQ(zipOpenNewFileInZip(zf, m.first.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, m.second.data(), static_cast<unsigned>(m.second.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  // Closing writes the central directory, with no archive comment.
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

TEST(ZipMember, TheLargestAcceptableMemberWins) {
  // huge (400000 bytes) is larger than the 300000 passed here, so it is skipped. large then wins
  // over small even though it comes last in the archive: small, huge, large.
  loader_setup setup(300000);
  temp_dir dir;
  bytes small = make_image(100000, 1), large = make_image(200000, 2), huge = make_image(400000, 3);
  write_file(dir.file("small.smc"), small);
  write_file(dir.file("large.smc"), large);
  write_file(dir.file("huge.smc"), huge);  // does not fit the buffer: passed over
  sh(in_dir(dir, "zip -q a.zip small.smc huge.smc large.smc"));
  rom_file rom = read_zip_member(dir.file("a.zip"));
  EXPECT_EQ(rom.inner_name, "large.smc");
  EXPECT_EQ(rom.type, container_type::zip);
  EXPECT_EQ(rom.file_name, dir.file("a.zip"));
  EXPECT_EQ(loaded(rom), large);
}

TEST(ZipMember, OfEqualSizesTheFirstInTheDirectoryIsKept) {
  loader_setup setup;
  temp_dir dir;
  bytes first = make_image(65536, 4), second = make_image(65536, 5);
  // The files are written in the opposite order on purpose, so the result shows that the archive's
  // directory order decides the tie, not the order the files were made.
  write_file(dir.file("second.smc"), second);
  write_file(dir.file("first.smc"), first);
  sh(in_dir(dir, "zip -q a.zip first.smc second.smc"));
  rom_file rom = read_zip_member(dir.file("a.zip"));
  EXPECT_EQ(rom.inner_name, "first.smc");
  EXPECT_EQ(loaded(rom), first);
}

TEST(ZipMember, DirectoriesAndOddNamesKeepTheirFullStoredName) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(70000, 6);
  // The name starts with a dash, holds spaces, the UTF-8 bytes of two accented letters, brackets
  // and '!'. The -- stops mkdir from reading the leading dash as an option.
  std::string deep = "-dir with space/\xc3\xa9t\xc3\xa9 [!]/";
  sh(in_dir(dir, "mkdir -p -- " + shell_quote(deep) + " empty/inner"));
  write_file(dir.file(deep + "-game 'x' \"y\" $z.smc"), image);
  write_file(dir.file("readme.txt"), bytes(100, 'x'));
  write_file(dir.file("zero.smc"), {});
  // The expected inner_name starts with deep itself, so the leading "./" given to zip is not part
  // of the stored name. The 70000-byte image beats both the 100-byte text and the empty member.
  sh(in_dir(dir, "zip -q -r odd.zip readme.txt zero.smc empty ./" + shell_quote(deep)));
  rom_file rom = read_zip_member(dir.file("odd.zip"));
  EXPECT_EQ(rom.inner_name, deep + "-game 'x' \"y\" $z.smc");
  EXPECT_EQ(loaded(rom), image);
}

TEST(ZipMember, StoredAndStreamedMembersLoadToo) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(50000, 7);
  write_file(dir.file("s.smc"), image);
  // -0 stores the data without compressing it.
  sh(in_dir(dir, "zip -q -0 s.zip s.smc"));
  EXPECT_EQ(loaded(read_zip_member(dir.file("s.zip"))), image);
  // Written from a pipe: sizes only in the data descriptor, member named "-".
  sh(in_dir(dir, "cat s.smc | zip -q - - > piped.zip"));
  rom_file rom = read_zip_member(dir.file("piped.zip"));
  EXPECT_EQ(rom.inner_name, "-");
  EXPECT_EQ(loaded(rom), image);
}

TEST(ZipMember, NoAcceptableMemberMeansNoValidMember) {
  loader_setup setup;
  temp_dir dir;
  write_file(dir.file("readme.txt"), bytes(500, 'r'));
  write_file(dir.file("zero.smc"), {});
  sh(in_dir(dir, "zip -q text.zip readme.txt zero.smc"));
  EXPECT_EQ(read_zip_member(dir.file("text.zip")).size, 500u);  // the default check takes it
  // plausible_size_check refuses both the 500-byte text and the empty member, which leaves nothing
  // to choose.
  size_check = plausible_size_check;
  EXPECT_EQ(error_code([&] { read_zip_member(dir.file("text.zip")); }), file_errors::no_valid_member);
  // size_check is a global, so it is set back here, and EXPECT_EQ does not stop the test before
  // this line.
  size_check = default_size_check;
  sh(in_dir(dir, "zip -q zeros.zip zero.smc"));
  // Even the default check refuses an archive whose only member is empty.
  EXPECT_EQ(error_code([&] { read_zip_member(dir.file("zeros.zip")); }), file_errors::no_valid_member);
}

TEST(ZipMember, NotAnArchiveOrNoMembersMeansNoValidMember) {
  loader_setup setup;
  temp_dir dir;
  // The end record of an archive with no members.
  bytes empty = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  write_file(dir.file("empty.zip"), empty);
  write_file(dir.file("zero.zip"), {});
  write_file(dir.file("plain.zip"), make_image(9000, 8));
  // missing.zip is never written, so a missing file, an empty file, a non-zip file and an archive
  // with no members all give the same no_valid_member code.
  for (const char* name : {"empty.zip", "zero.zip", "plain.zip", "missing.zip"})
    EXPECT_EQ(error_code([&] { read_zip_member(dir.file(name)); }), file_errors::no_valid_member) << name;
}

TEST(ZipMember, ALongStoredNameIsSeenByItsFirst255BytesAndStillLoads) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(40000, 9);
  // The name is 200 + 1 + 200 + 4 = 405 bytes long. The image is found and loaded in full even
  // though its reported name stops at byte 255.
  std::string name = std::string(200, 'a') + "/" + std::string(200, 'b') + ".smc";
  write_zip_with(dir.file("long.zip"), {{"small.smc", make_image(2000, 1)}, {name, image}});
  rom_file rom = read_zip_member(dir.file("long.zip"));
  EXPECT_EQ(rom.inner_name, name.substr(0, 255));
  EXPECT_EQ(loaded(rom), image);
}

TEST(ZipMember, OfTwoMembersWithOneNameTheChosenOneLoads) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(40000, 10);
  // Both members are named game.smc. The later, 40000-byte one is chosen, and its own bytes are
  // the ones returned, not those of the first member with that name.
  write_zip_with(dir.file("twice.zip"), {{"game.smc", make_image(2000, 1)}, {"game.smc", image}});
  rom_file rom = read_zip_member(dir.file("twice.zip"));
  EXPECT_EQ(rom.inner_name, "game.smc");
  EXPECT_EQ(loaded(rom), image);
}

TEST(ZipMember, AMemberWhoseDataFailsItsCrcFailsTheExtraction) {
  loader_setup setup;
  temp_dir dir;
  bytes image = make_image(20000, 11);
  write_file(dir.file("s.smc"), image);
  sh(in_dir(dir, "zip -q -0 s.zip s.smc"));
  bytes archive = vexl_test::read_file(dir.file("s.zip"));
  // Flipping one bit leaves the member's sizes and headers as they were, so the member is still
  // chosen, and the bad data shows up only when extracting, as extraction_failed.
  archive[30 + 5 + 1000] ^= 0x01;  // a byte of the stored data, behind the local header and name
  write_file(dir.file("s.zip"), archive);
  EXPECT_EQ(error_code([&] { read_zip_member(dir.file("s.zip")); }), file_errors::extraction_failed);
}

}  // namespace
