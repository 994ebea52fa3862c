// The analysis road as the pipeline calls it: database match and found
// counter, digests and the MD5 check, the report's database and block
// sections, sort keys, -fix, -modint, -remhead, -addhead, -addvexl, -addspec,
// the result code and the bytes left for writing back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/copier_header.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/analysis/tests/road_fixture.h"
#include "vexl/analysis/vexl_header.h"
#include "vexl/digest/digest_table.h"
#include "vexl/files/load_rom.h"

namespace {

using road_test::field;
using road_test::outcome;
using vexl_test::bytes;
using vexl_test::copier_kind;
using vexl_test::rom_layout;

constexpr std::uint32_t bomberman_crc = 0xA096A6E5u;  // ports 0 and 6, genres "Puzzle" and "None"
constexpr std::uint32_t mario_crc = 0xB47F5F20u;      // ports 0 and 0, revision 1.1

// Builds a synthetic image of `size` bytes (0x40000 by default) from `seed`. Tests pass another
// seed, as with 2 below, when they need a second plain image.
bytes plain_image(std::uint32_t seed = 1, std::uint32_t size = 0x40000) {
  vexl_test::synthetic_rom rom;
  rom.size = size;
  rom.seed = seed;
  return vexl_test::build_image(rom);
}

// Starts from a plain image and lets forge_crc make its CRC-32 equal `crc`, so the ordinary CRC
// lookup finds the record. Only the CRC is made to match, which is why the MD5 check further down
// rejects such an image.
bytes known_image(std::uint32_t crc, std::uint32_t seed = 1) {
  bytes image = plain_image(seed);
  road_test::forge_crc(image, crc);
  return image;
}

// Slot 0 is the not-found record, so tests assert a nonzero slot before they treat an image as
// known.
std::uint32_t slot_of(std::uint32_t crc) { return db_find_crc(crc); }

class Road : public ::testing::Test {
 protected:
  // Every report in these tests is read in the info2 format; field() picks its rows by section and
  // label.
  void SetUp() override { use_info2_format(); }
  road_test::road road_;
};

TEST_F(Road, KnownImageIsFoundCountedAndReported) {
  const bytes image = known_image(bomberman_crc);
  const std::uint32_t slot = slot_of(bomberman_crc);
  ASSERT_NE(slot, 0u);
  // found is a counter kept across runs, so each test compares against the value read before its
  // own run.
  const std::uint32_t before = rom_db[slot].found;
  // These bits are set so that the publisher, genre and input sort keys read below are filled in.
  options.sort_flags = 0x8 | 0x40 | 0x80 | 0x100 | 0x200;

  const outcome o = road_.run(image);
  // Both indices name the record here. They differ only after a repair, where the analysed image
  // is known but the file as loaded is not (see the last test).
  EXPECT_EQ(current_rom_index, slot);
  EXPECT_EQ(loaded_rom_index, slot);
  EXPECT_EQ(rom_db[slot].found, before + 1);
  // No option that changes bytes is on, so the road asks for no write-back.
  EXPECT_EQ(o.result, analysis_unchanged);
  EXPECT_EQ(field(o.report, "Hashes", "CRC32"), "A096A6E5");
  // Only the prefix is compared, because the sum that follows depends on the synthetic bytes.
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Checksum").substr(0, 7), "Good 0x");
  EXPECT_EQ(field(o.report, "Database", "Name"), "Super Bomberman 3");
  EXPECT_EQ(field(o.report, "Database", "Country"), "Europe");
  EXPECT_EQ(field(o.report, "Database", "Revision"), "1.0");
  EXPECT_EQ(field(o.report, "Database", "Port 1"), "Gamepad");
  EXPECT_EQ(field(o.report, "Database", "Port 2"), "The Multitap");
  EXPECT_EQ(field(o.report, "Database", "Genre 1"), "Puzzle");
  EXPECT_EQ(field(o.report, "Database", "Genre 2"), "None");
  EXPECT_EQ(sort_key_values.genres, "Puzzle") << "a second genre of None is left out";
  EXPECT_EQ(sort_key_values.genre1, "Puzzle");
  EXPECT_EQ(sort_key_values.genre2, "None");
  // The input key joins both port names with ", " in port order: 0 gives Gamepad, 6 gives The
  // Multitap.
  EXPECT_EQ(sort_key_values.input, "Gamepad, The Multitap");
  EXPECT_EQ(sort_key_values.publisher, field(o.report, "Internal ROM Info", "Company"));

  // The same bytes are counted again; the counter does not skip repeated images.
  road_.run(image);
  EXPECT_EQ(rom_db[slot].found, before + 2) << "a second copy counts again";
}

TEST_F(Road, RecordRevisionUsesTheHeaderRule) {
  // Two Revision rows with two sources: the database record gives 1.1, the internal header byte
  // gives 1.0.
  const outcome o = road_.run(known_image(mario_crc));
  EXPECT_EQ(field(o.report, "Database", "Name"), "Super Mario World");
  EXPECT_EQ(field(o.report, "Database", "Revision"), "1.1");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Revision"), "1.0") << "the header's own revision byte is 0";
}

TEST_F(Road, UnknownImageCountsSlotZeroAndSortsByIt) {
  const std::uint32_t before = rom_db[0].found;
  // 0x3FF sets the ten lowest sort flag bits at once, so every key falls back to the values of
  // slot 0.
  options.sort_flags = 0x3FF;
  const outcome o = road_.run(plain_image());
  EXPECT_EQ(current_rom_index, 0u);
  EXPECT_EQ(rom_db[0].found, before + 1);
  // A second unknown image, built from another seed, also lands in slot 0.
  road_.run(plain_image(2));
  EXPECT_EQ(rom_db[0].found, before + 2);
  // Slot 0 gives genre Unknown and second genre None, so genres is "Unknown" alone. Both ports are
  // named from 0xFF, the not-found port value.
  EXPECT_EQ(sort_key_values.genre1, "Unknown");
  EXPECT_EQ(sort_key_values.genre2, "None");
  EXPECT_EQ(sort_key_values.genres, "Unknown");
  EXPECT_EQ(sort_key_values.input, port_name(0xFF) + ", " + port_name(0xFF));

  // The error row has no label, so field() is asked for the empty label. Without -fix or
  // -findover, a two-line hint follows it.
  const std::string error = "ROM wasn't found in the database (possible bad dump).";
  EXPECT_EQ(field(o.report, "Database", ""), error);
  EXPECT_NE(o.report.find("    You can try using -fix or -findover to see if the\n"
                          "    file has been slightly altered in a rectifiable way.\n"),
            std::string::npos);
}

TEST_F(Road, PublisherSortKey) {
  // Only the publisher key is checked in this test.
  options.sort_flags = 0x8;
  struct row {
    std::uint8_t licensee;
    const char* company;  // as the report shows it
    const char* key;
  };
  // A '/' in the company name becomes '&' in the key: licensee 0x02 shows "Rocket Games/Ajinomoto"
  // and sorts as "Rocket Games&Ajinomoto". A name without '/', such as Nintendo, stays as it is.
  for (const row& r : {row{0x02, "Rocket Games/Ajinomoto", "Rocket Games&Ajinomoto"},
                       row{0x01, "Nintendo", "Nintendo"}}) {
    vexl_test::synthetic_rom rom;
    rom.size = 0x40000;
    rom.licensee = r.licensee;
    const outcome o = road_.run(vexl_test::build_image(rom));
    EXPECT_EQ(field(o.report, "Internal ROM Info", "Company"), r.company);
    EXPECT_EQ(sort_key_values.publisher, r.key);
  }
  // A maker code without a name: the bare code is no publisher.
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  // With licensee 0x33 the test writes a two-character maker code 0x10 bytes below the LoROM
  // header at 0x7FC0, at 0x7FB0.
  rom.licensee = 0x33;
  bytes image = vexl_test::build_image(rom);
  std::memcpy(&image[0x7FC0 - 0x10], "0K", 2);
  // Writing those bytes changes the image, so the checksum of the header at 0x7FC0 is computed
  // again.
  vexl_test::fix_checksum(image, 0x7FC0);
  const outcome o = road_.run(image);
  // The code "0K" has no name, so the Company row starts with '?'. The publisher key then becomes
  // Unknown instead of the bare code.
  ASSERT_EQ(field(o.report, "Internal ROM Info", "Company").substr(0, 1), "?");
  EXPECT_EQ(sort_key_values.publisher, "Unknown");
}

TEST_F(Road, ErrorRowsShortenWithFixOrFindover) {
  // Each pass turns on exactly one of -fix and -findover. With either one, the error row stays but
  // the hint is left out.
  for (int which = 0; which < 2; ++which) {
    options.fix = which == 0;
    options.find_overdump = which == 1;
    const outcome o = road_.run(plain_image());
    EXPECT_NE(o.report.find("    ROM wasn't found in the database (possible bad dump).\n"), std::string::npos);
    EXPECT_EQ(o.report.find("You can try"), std::string::npos);
  }
}

TEST_F(Road, CsvEntryUsesSlotZeroAndLeavesTheBlockCellsEmpty) {
  // In CSV mode no error text is written. The Name cell reads "Not found in Database", and the
  // empty VEXL block cells leave a run of commas.
  options.info_mode = info_csv;
  outcome o = road_.run(plain_image());
  EXPECT_EQ(o.report.find("Error"), std::string::npos);
  EXPECT_EQ(o.report.find("wasn't found"), std::string::npos);
  EXPECT_EQ(field(o.report, "Database", "Name"), "Not found in Database");
  EXPECT_NE(o.report.find(",,,"), std::string::npos);

  bytes file = vexl_test::with_copier_header(plain_image(), copier_kind::swc);
  // A copier header that holds a block for ports 1 and 2 fills those cells, so the run of commas
  // goes away and the port names show.
  fill_vexl_header(file.data(), file.data() + 512, 0x40000, 0x7FC0, "Normal + Batt", 1, 2);
  o = road_.run(file);
  EXPECT_EQ(o.report.find(",,,"), std::string::npos);
  EXPECT_EQ(field(o.report, "VEXL Header", "Port 1"), "Mouse");
  EXPECT_EQ(field(o.report, "VEXL Header", "Port 2"), "Mouse/Gamepad");
}

TEST_F(Road, DigestRowsInReportOrder) {
  // All seven optional digests are on. The rows after CRC32 must come in the fixed order of
  // `expected`, ending at the "--" separator.
  options.hash_whirlpool = options.hash_tiger = options.hash_sha512 = options.hash_sha256 = 1;
  options.hash_sha1 = options.hash_ripemd = options.hash_md5 = 1;
  const bytes image = plain_image();
  const outcome o = road_.run(image);
  std::vector<std::string> labels;
  // Labels are gathered from the CRC32 row onward; every row before it is skipped.
  for (const auto& f : road_test::report_fields(o.report))
    if (!labels.empty() || f.first == "CRC32") labels.push_back(f.first);
  const std::vector<std::string> expected = {"CRC32", "MD5",   "RIPEMD",    "SHA-1", "SHA-256",
                                             "SHA-512", "Tiger", "Whirlpool", "--"};
  ASSERT_GE(labels.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + expected.size()), expected);
  const auto n = static_cast<std::uint32_t>(image.size());
  // RIPEMD and Whirlpool are compared with digest_hex over the whole image. MD5 is checked only
  // for its length of 32 hex digits.
  EXPECT_EQ(field(o.report, "Hashes", "RIPEMD"), digest_hex(image.data(), n, digest_ripemd160));
  EXPECT_EQ(field(o.report, "Hashes", "Whirlpool"), digest_hex(image.data(), n, digest_whirlpool));
  EXPECT_EQ(field(o.report, "Hashes", "MD5").size(), 32u);
}

TEST_F(Road, Md5MismatchDropsTheCrcMatch) {
  // With -md5 the CRC match must also agree with the record's MD5. The forged image shares only
  // the CRC, so the match is dropped: the record's counter stays and slot 0 counts it.
  options.hash_md5 = 1;
  const std::uint32_t slot = slot_of(bomberman_crc);
  const std::uint32_t before = rom_db[slot].found, before0 = rom_db[0].found;
  const outcome o = road_.run(known_image(bomberman_crc));
  EXPECT_EQ(current_rom_index, 0u);
  EXPECT_EQ(rom_db[slot].found, before);
  EXPECT_EQ(rom_db[0].found, before0 + 1);
  EXPECT_EQ(field(o.report, "Database", ""), "ROM wasn't found in the database (possible bad dump).");
}

// A BS cart's CRC-32 and digests are those of the image with header bytes
// 0x16 and 0x17 set to 0x42 and 0; the image itself keeps its bytes.
TEST_F(Road, BsBytesReplacedOnlyForTheSums) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  // Map 0x80 with type byte 0xFF and size byte 0xFF makes the road report the image as a BS cart.
  rom.map = 0x80;
  rom.type = 0xFF;
  rom.rom_size_byte = 0xFF;
  rom.licensee = 0x33;
  const bytes image = vexl_test::build_image(rom);
  options.hash_sha1 = 1;
  const outcome o = road_.run(image);
  ASSERT_EQ(field(o.report, "Internal ROM Info", "Type"), "BS");
  // The two substituted bytes are restored after hashing, so the bytes handed back equal the
  // input.
  EXPECT_TRUE(o.data == image) << "the two bytes are put back";
  bytes replaced = image;
  // Header offsets 0x16 and 0x17 of the LoROM header at 0x7FC0 are 0x7FD6 and 0x7FD7.
  replaced[0x7FD6] = 0x42;
  replaced[0x7FD7] = 0x00;
  char crc[9];
  // This gives the expected CRC-32 as eight upper-case hex digits, the form the report prints.
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(crc32_of(replaced.data(), 0x40000)));
  EXPECT_EQ(field(o.report, "Hashes", "CRC32"), crc);
  EXPECT_EQ(field(o.report, "Hashes", "SHA-1"), digest_hex(replaced.data(), 0x40000, digest_sha1));
}

TEST_F(Road, FileRowShowsTheNameWithoutDirectories) {
  vexl_test::temp_dir dir;
  vexl_test::write_file(dir.file("game.smc"), vexl_test::with_copier_header(plain_image(), copier_kind::swc));
  // load_rom_file reads into the shared load_buffer; the assert checks that the file's data points
  // there.
  rom_file file = load_rom_file(dir.file("game.smc"));
  ASSERT_EQ(file.data, load_buffer.data);
  outcome o;
  // run_on analyses an already loaded file, with no typed input. The File row shows only
  // "game.smc", without the directory.
  o.result = road_test::road::run_on(file, nullptr, o);
  EXPECT_EQ(field(o.report, "Internal ROM Info", "File"), "game.smc");
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Header"), "SWC");
  EXPECT_EQ(o.result, analysis_unchanged);
}

TEST_F(Road, NoReportWithoutShowReport) {
  // With show_report cleared the road still runs, but no report text is produced.
  show_report = 0;
  const outcome o = road_.run(plain_image());
  EXPECT_EQ(o.report, "");
}

// -modint

std::string name_at(const bytes& image, std::uint32_t offset, std::uint32_t n) {
  // Copies the raw bytes, zeros included, so the zero padding of a name can be compared.
  return std::string(reinterpret_cast<const char*>(image.data() + offset), n);
}

TEST_F(Road, ModintReplacesTheNameAndPadsWithZeros) {
  options.modify_internal_name = 1;
  const bytes image = plain_image();
  // The prompt shows the given path and the old 21-byte name, then the new name is read from the
  // typed line.
  const outcome o = road_.run(image, "dir/a.sfc", "NEW NAME\n");
  EXPECT_EQ(o.prompt,
            "File: dir/a.sfc\nOld ROM name is: VEXL SYNTHETIC ROM   \n"
            "Please enter new ROM name (limit 21 characters): ");
  EXPECT_NE(o.report.find("Internal Name modified.\n"), std::string::npos);
  ASSERT_EQ(o.result, analysis_write_back);
  ASSERT_EQ(o.file.size, image.size());
  // "NEW NAME" is 8 bytes, so 13 zero bytes fill the name field up to 21.
  EXPECT_EQ(name_at(o.data, 0x7FC0, 21), std::string("NEW NAME") + std::string(13, '\0'));
  // The 11 bytes from 0x7FD5 on, the header bytes after the name, stay as they were.
  EXPECT_EQ(std::memcmp(o.data.data() + 0x7FD5, image.data() + 0x7FD5, 11), 0) << "checksum and the rest kept";
}

TEST_F(Road, ModintCutsALongNameAndTakesAnEmptyLine) {
  options.modify_internal_name = 1;
  // 26 letters are cut to 21. The trailing CR LF is not taken into the name.
  outcome o = road_.run(plain_image(), "a", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
  EXPECT_EQ(name_at(o.data, 0x7FC0, 22), std::string("ABCDEFGHIJKLMNOPQRSTU") + char(0x20))
      << "21 bytes, then the map byte as before";
  // An empty line is still an answer: all 21 bytes become zero, and the file is written back.
  o = road_.run(plain_image(), "a", "\n");
  EXPECT_EQ(name_at(o.data, 0x7FC0, 21), std::string(21, '\0'));
  EXPECT_EQ(o.result, analysis_write_back);
}

TEST_F(Road, ModintAtTheEndOfInputKeepsTheName) {
  options.modify_internal_name = 1;
  const bytes image = plain_image();
  // nullptr stands for the end of input. The prompt is shown, but the name, the bytes and the
  // result stay as they were.
  const outcome o = road_.run(image, "a", nullptr);
  EXPECT_NE(o.prompt.find("Please enter new ROM name"), std::string::npos);
  EXPECT_TRUE(o.data == image);
  EXPECT_EQ(o.report.find("Internal Name modified."), std::string::npos);
  EXPECT_EQ(o.result, analysis_unchanged);
}

TEST_F(Road, ModintWritesAnInterleavedImageBackInCartridgeOrder) {
  options.modify_internal_name = 1;
  const bytes original = plain_image(3, 0x100000);
  // The 1 MiB image goes in interleaved. The road detects kind 1, renames it, and hands back the
  // image in cartridge order, equal to the original except for the name.
  const outcome o = road_.run(vexl_test::interleaved(original, 1), "a", "RENAMED\n");
  EXPECT_EQ(interleave_kind, 1u);
  ASSERT_EQ(o.result, analysis_write_back);
  bytes expected = original;
  std::memcpy(&expected[0x7FC0], "RENAMED\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 21);
  EXPECT_TRUE(o.data == expected);
}

TEST_F(Road, ModintLimitsAndSkips) {
  options.modify_internal_name = 1;
  // A BS add-on cart: 17 characters.
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  // Map 0x80 with type and size byte both 0 makes the road report a BS add-on cart, whose name
  // limit is 17.
  rom.map = 0x80;
  rom.type = 0x00;
  rom.rom_size_byte = 0x00;
  rom.licensee = 0x33;
  const bytes addon = vexl_test::build_image(rom);
  outcome o = road_.run(addon, "a", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
  ASSERT_EQ(field(o.report, "Internal ROM Info", "Type"), "BS Add-on cart");
  EXPECT_NE(o.prompt.find("(limit 17 characters)"), std::string::npos);
  // The 26 letters are cut to 17. Bytes 0x7FD1 to 0x7FD4 keep the add-on's own values.
  EXPECT_EQ(name_at(o.data, 0x7FC0, 21), "ABCDEFGHIJKLMNOPQ" + name_at(addon, 0x7FD1, 4));

  // A Sufami Turbo cart: no prompt, no change, no write-back.
  bytes sufami = plain_image();
  // "BANDAI SFC-ADX" at the start makes the road report a Sufami Turbo cart. -modint then skips
  // the image: no prompt and no write-back.
  std::memcpy(sufami.data(), "BANDAI SFC-ADX", 14);
  o = road_.run(sufami, "a", "X\n");
  ASSERT_EQ(field(o.report, "Internal ROM Info", "Type"), "Sufami Turbo");
  EXPECT_EQ(o.prompt, "");
  EXPECT_EQ(o.result, analysis_unchanged);
  EXPECT_EQ(rom_format_code, 7);
}

// -remhead, -addhead

TEST_F(Road, RemheadMovesTheImageToTheStart) {
  options.remove_header = 1;
  const bytes image = plain_image();
  // -remhead drops the FIG header and hands back the bare image. rom_format_code becomes 5, the
  // code that detection also gives when there is no header.
  outcome o = road_.run(vexl_test::with_copier_header(image, copier_kind::fig));
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_EQ(rom_format_code, 5);
  EXPECT_TRUE(o.data == image);

  o = road_.run(image);
  EXPECT_EQ(o.result, analysis_unchanged) << "nothing to remove";

  // With -addhead on as well, the header is still removed and no new one is put in.
  options.add_header = 1;
  o = road_.run(vexl_test::with_copier_header(image, copier_kind::fig));
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_TRUE(o.data == image) << "with -addhead too the header goes and none comes back";
}

TEST_F(Road, AddheadInsertsAZeroHeaderOnlyWhereThereIsNone) {
  options.add_header = 1;
  const bytes image = plain_image();
  // -addhead puts 512 zero bytes in front of the image. rom_format_code becomes 1, the code of an
  // unknown header kind.
  outcome o = road_.run(image);
  ASSERT_EQ(o.result, analysis_write_back);
  EXPECT_EQ(rom_format_code, 1);
  ASSERT_EQ(o.file.size, image.size() + 512);
  EXPECT_TRUE(std::all_of(o.data.begin(), o.data.begin() + 512, [](unsigned char b) { return b == 0; }));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), o.data.begin() + 512));

  const bytes with_header = vexl_test::with_copier_header(image, copier_kind::swc);
  // A file that already has a copier header is left as it is.
  o = road_.run(with_header);
  EXPECT_EQ(o.result, analysis_unchanged);
  EXPECT_TRUE(o.data == with_header);
}

TEST_F(Road, AddheadLeavesSufamiAndAddOnCartsAlone) {
  // The Sufami image stays unchanged even with both options that add a header.
  options.add_header = options.add_vexl_header = 1;
  bytes sufami = plain_image();
  std::memcpy(sufami.data(), "BANDAI SFC-ADX", 14);
  EXPECT_EQ(road_.run(sufami).result, analysis_unchanged);
}

// -addvexl, -addspec

TEST_F(Road, AddvexlWritesABlockThatReadsBackVerified) {
  options.add_vexl_header = options.add_header = 1;
  const bytes image = known_image(bomberman_crc);
  // The known Bomberman image gets a 512-byte header with the block at vexl_header::offset, and
  // the image follows unchanged.
  const outcome o = road_.run(image);
  ASSERT_EQ(o.result, analysis_write_back);
  ASSERT_EQ(o.file.size, image.size() + 512);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), o.data.begin() + 512));
  const unsigned char* block = o.data.data() + vexl_header::offset;
  // Port 1 goes in the high nibble and port 2 in the low one: 0 and 6 give 0x06.
  EXPECT_EQ(block[vexl_header::ports], 0x06);
  // The high nibble is layout 1 (LoROM); the low nibble comes from the internal header's country
  // byte.
  EXPECT_EQ(block[vexl_header::layout_country], 0x11);
  EXPECT_EQ(std::memcmp(block + vexl_header::internal_name, image.data() + 0x7FC0, 21), 0);
  // check_vexl_header takes the header kind text by reference and checks the block it finds in the
  // header.
  const char* kind = "Exists (type?)";
  EXPECT_TRUE(check_vexl_header(o.data.data(), kind));

  // Read back through the road: the block shows, and as it is already
  // there with the same ports, nothing is written again.
  outcome again = road_.run(o.data);
  EXPECT_EQ(field(again.report, "Internal ROM Info", "Header"), "VEXL");
  EXPECT_EQ(field(again.report, "VEXL Header", "Version"), "2.2");
  EXPECT_EQ(field(again.report, "VEXL Header", "Port 2"), "The Multitap");
  EXPECT_EQ(again.result, analysis_unchanged);

  // Damaged, the block is refused, and -addvexl writes it anew.
  bytes damaged = o.data;
  // Flipping one bit of the sum byte makes the block fail its check. With the options off, the
  // header falls back to "Exists (type?)" and no VEXL section is shown. With them on, the block is
  // written again, byte for byte as before.
  damaged[vexl_header::offset + vexl_header::sum] ^= 1;
  options.add_vexl_header = options.add_header = 0;
  again = road_.run(damaged);
  EXPECT_EQ(field(again.report, "Internal ROM Info", "Header"), "Exists (type?)");
  EXPECT_EQ(again.report.find("VEXL Header"), std::string::npos);
  options.add_vexl_header = options.add_header = 1;
  again = road_.run(damaged);
  EXPECT_EQ(again.result, analysis_write_back);
  EXPECT_TRUE(again.data == o.data);
}

TEST_F(Road, AddvexlRewritesABlockWithOtherPorts) {
  options.add_vexl_header = options.add_header = 1;
  const bytes image = known_image(bomberman_crc);
  bytes file = vexl_test::with_copier_header(image, copier_kind::gd3);
  // The block holds ports 1 and 1, packed as 0x11. The record's 0x06 differs, so the block is
  // rewritten.
  fill_vexl_header(file.data(), file.data() + 512, 0x40000, 0x7FC0, "Normal + Batt", 1, 1);
  const outcome o = road_.run(file);
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_EQ(o.data[vexl_header::offset + vexl_header::ports], 0x06);
  EXPECT_EQ(std::memcmp(o.data.data(), "GAME DOCTOR SF 3", 16), 0) << "the copier's own bytes stay";
}

TEST_F(Road, AddvexlWithABadChecksumInsertsAHeaderWithoutBlock) {
  options.add_vexl_header = options.add_header = 1;
  vexl_test::synthetic_rom rom;
  rom.size = 0x40000;
  // With a bad internal checksum no block is written, only an all-zero header. A file that already
  // has a header is left unchanged.
  rom.bad_checksum = true;
  const bytes image = vexl_test::build_image(rom);
  outcome o = road_.run(image);
  ASSERT_EQ(o.result, analysis_write_back);
  ASSERT_EQ(o.file.size, image.size() + 512);
  EXPECT_TRUE(std::all_of(o.data.begin(), o.data.begin() + 512, [](unsigned char b) { return b == 0; }));

  o = road_.run(vexl_test::with_copier_header(image, copier_kind::swc));
  EXPECT_EQ(o.result, analysis_unchanged);
}

TEST_F(Road, AddspecCountsUnknownImagesAsSpecial) {
  // -addspec writes a block only for images whose ports count as special.
  options.add_special_header = 1;
  outcome o = road_.run(plain_image());
  ASSERT_EQ(o.result, analysis_write_back) << "slot 0's ports are 0xFF";
  // Slot 0's ports are 0xFF and 0xFF; (0xFF << 4) | 0xFF = 0xFFF, and masked to a byte that is
  // 0xFF.
  EXPECT_EQ(o.data[vexl_header::offset + vexl_header::ports], 0xFF);
  o = road_.run(o.data);
  EXPECT_EQ(o.result, analysis_write_back) << "0xFFF never equals a byte: written again";

  // Mario's ports are 0 and 0, so no block is written. Bomberman's ports 0 and 6 get a block
  // holding 0x06.
  o = road_.run(known_image(mario_crc));
  EXPECT_EQ(o.result, analysis_unchanged) << "a game for two gamepads is no special one";
  o = road_.run(known_image(bomberman_crc));
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_EQ(o.data[vexl_header::offset + vexl_header::ports], 0x06);
}

// -fix

TEST_F(Road, FixRepairsAnalysesAgainAndAsksForAWriteBack) {
  // Metal Combat's hack: two header bytes (map and type) changed.
  const std::uint32_t bad_crc = 0xB2EDBF88u;
  // The bad CRC is forged onto a synthetic image behind an SWC header whose block holds ports 1
  // and 1. -fix changes the map and type bytes, and the file keeps its size.
  options.fix = 1;
  bytes file = vexl_test::with_copier_header(known_image(bad_crc), copier_kind::swc);
  fill_vexl_header(file.data(), file.data() + 512, 0x40000, 0x7FC0, "Normal + Batt", 1, 1);
  const outcome o = road_.run(file, "x/metal.smc");
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_EQ(o.messages, "Updating fixed ROM x/metal.smc\n");
  // The fixed bytes are read 512 bytes in, past the copier header.
  EXPECT_EQ(o.data[512 + 0x7FD5], 0x30);
  EXPECT_EQ(o.data[512 + 0x7FD6], 0x25);
  EXPECT_EQ(o.file.size, file.size());
  // One report, the repaired image's.
  EXPECT_EQ(o.report.find("Internal ROM Info"), o.report.rfind("Internal ROM Info"));
  EXPECT_EQ(field(o.report, "Internal ROM Info", "Type"), "OBC1 + Batt");
  // The block was rewritten from the repaired header and the fix's record.
  const rom_db_entry& record = rom_db[db_find_crc(0xC3131B49u)];
  const char* kind = "SWC";
  EXPECT_TRUE(check_vexl_header(o.data.data(), kind));
  EXPECT_EQ(o.data[vexl_header::offset + vexl_header::ports], ((record.port1 << 4) | record.port2) & 0xFF);

  // Without -fix the same file gives no message and no write-back.
  options.fix = 0;
  const outcome plain = road_.run(file);
  EXPECT_EQ(plain.result, analysis_unchanged);
  EXPECT_EQ(plain.messages, "");
}

// A repair ends in a dump the database knows, so the repaired image is
// reported, counted and named as that dump.
TEST_F(Road, ARepairedImageIsFoundAsItsGoodDump) {
  // Star Fox 2 with an inaccurate header; the good dump is a beta. The fix
  // writes the checksum words at 0x7FDC, where the bad image is forged.
  const std::uint32_t bad_crc = 0x1FB1CF76u, good_crc = 0x79F3433Du;
  // repairable_image gives a bad image with bad_crc and a repaired one with good_crc, the two
  // differing at 0x7FDC.
  const road_test::repair_pair images = road_test::repairable_image(plain_image(), bad_crc, good_crc, 0x7FDC);
  // The bad CRC must miss the database and the good one must hit it; otherwise the repair path is
  // never taken.
  ASSERT_EQ(slot_of(bad_crc), 0u);
  const std::uint32_t slot = slot_of(good_crc);
  ASSERT_NE(slot, 0u);
  const std::uint32_t before = rom_db[slot].found;
  options.fix = 1;
  const outcome o = road_.run(images.bad, "x/starfox2.sfc");
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_EQ(o.messages, "Updating fixed ROM x/starfox2.sfc\n");
  EXPECT_TRUE(o.data == images.repaired);
  EXPECT_EQ(current_rom_index, slot);
  // Until the repair is written, the file holds an image the database
  // does not know.
  EXPECT_EQ(loaded_rom_index, 0u);
  // Only the good dump's counter rises, because the repaired image is counted under its record.
  EXPECT_EQ(rom_db[slot].found, before + 1);
  EXPECT_EQ(field(o.report, "Database", "Name"), "Star Fox 2 (Beta)");
  EXPECT_EQ(o.report.find("wasn't found in the database"), std::string::npos);
}

}  // namespace
