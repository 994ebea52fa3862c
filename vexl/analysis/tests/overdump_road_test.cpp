// -findover, -trim, -safetrim and -pad through the analysis road: the note
// after the report, the bytes and size written back (CRC-32 checked with
// zlib), copier headers, database matches, BS carts and the buffer's room.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/report_format.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/tests/known_images.h"
#include "vexl/analysis/tests/road_fixture.h"

namespace {

using road_test::outcome;
using vexl_test::bytes;
using vexl_test::copier_kind;
using vexl_test::rom_layout;

// Sizes in bytes; MB is 1048576, so the excess in a note for two copies of 1 MB reads 1048576.
constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * 1024;
// CRC-32 of a record the database holds: an image forged to it is found, which sets
// current_rom_index to a non-zero index.
constexpr std::uint32_t bomberman_crc = 0xA096A6E5u;

// Builds a synthetic image of the given layout and size with that size byte in its header;
// distinct seeds give distinct contents, so no two dumps in one list coincide.
bytes rom(rom_layout layout, std::uint32_t size, int size_byte, std::uint32_t seed = 1) {
  vexl_test::synthetic_rom r;
  r.layout = layout;
  r.size = size;
  r.rom_size_byte = size_byte;
  r.seed = seed;
  return vexl_test::build_image(r);
}

// Concatenates the image `copies` times; zero copies gives an empty image.
bytes repeated(const bytes& image, unsigned copies) {
  bytes out;
  for (unsigned i = 0; i < copies; ++i) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// Takes the image by value, so the caller's cartridge stays unchanged for the later comparison.
bytes joined(bytes image, const bytes& tail) {
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

// Fills length / 256 blocks of 256 equal bytes, block b holding (b * 11 + 3) truncated to a byte,
// so neighbouring blocks differ; e.g. MB gives 4096 blocks, the second of value 14. A remainder
// under 256 is dropped.
bytes filler(std::uint32_t length) {
  bytes out;
  for (std::uint32_t block = 0; block < length / 256; ++block)
    out.insert(out.end(), 256, static_cast<unsigned char>(block * 11 + 3));
  return out;
}

// Repeats the image's last `block` bytes length / block times, e.g. 512 KB of a 32 KB block is 16
// copies; the image must be at least `block` long.
bytes block_repeats(const bytes& image, std::uint32_t length, std::uint32_t block) {
  return repeated(bytes(image.end() - block, image.end()), length / block);
}

bytes first(const bytes& data, std::size_t n) { return bytes(data.begin(), data.begin() + n); }

// Checks CRC-32 with zlib rather than with the program's own crc32_of; crc32(0, Z_NULL, 0) yields
// zlib's starting value.
unsigned long zlib_crc(const bytes& data) {
  return crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size()));
}

// The exact text -findover must leave at the end of the report, with the excess in bytes.
std::string possible_note(std::uint32_t excess) {
  return "Possible overdump, ROM appears to be " + std::to_string(excess) +
         " bytes too large.\nYou can use -trim to resize this ROM.\n\n";
}

// The text -trim must leave at the end of the report instead of the -findover note.
std::string trim_note(std::uint32_t excess) {
  return "ROM appears to be " + std::to_string(excess) + " bytes too large. Trimming\n\n";
}

// The size check comes first so the compare's start position cannot wrap below zero.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Overdump : public ::testing::Test {
 protected:
  // Every test compares report text in the info2 format, so it is selected before each one.
  void SetUp() override { use_info2_format(); }
  road_test::road road_;
};

// An overdumped file and the cartridge it holds.
struct dump {
  const char* name;
  bytes cartridge;  // what a trim leaves
  bytes file;       // the overdump
};

// Each dump's excess is file size minus cartridge size, e.g. 3 MB plus 1 MB of filler blocks gives
// 1048576; the cases cover whole copies, filler, repeated last blocks, random tails and 256 stray
// bytes.
std::vector<dump> overdumps() {
  std::vector<dump> dumps;
  const bytes mb = rom(rom_layout::lorom, MB, 0x0A);
  dumps.push_back({"two copies of 1 MB", mb, repeated(mb, 2)});
  dumps.push_back({"four copies of 1 MB", mb, repeated(mb, 4)});
  const bytes hi = rom(rom_layout::hirom, 512 * KB, 0x09, 2);
  dumps.push_back({"HiROM, eight copies of 512 KB", hi, repeated(hi, 8)});
  const bytes three = rom(rom_layout::lorom, 3 * MB, 0x0C, 3);
  dumps.push_back({"3 MB and 1 MB of filler blocks", three, joined(three, filler(MB))});
  const bytes lo = rom(rom_layout::lorom, 3 * MB / 2, 0x0B, 4);
  dumps.push_back({"1.5 MB and its last 32 KB repeated", lo, joined(lo, block_repeats(lo, 512 * KB, 32 * KB))});
  const bytes hi15 = rom(rom_layout::hirom, 3 * MB / 2, 0x0B, 5);
  dumps.push_back(
      {"HiROM 1.5 MB and its last 64 KB repeated", hi15, joined(hi15, block_repeats(hi15, 512 * KB, 64 * KB))});
  const bytes three2 = rom(rom_layout::lorom, 3 * MB, 0x0C, 6);
  dumps.push_back({"3.5 MB", three2, joined(three2, vexl_test::random_bytes(512 * KB, 7))});
  const bytes declared = rom(rom_layout::lorom, MB, 0x0A, 8);
  dumps.push_back({"1 MB declared, 1.25 MB long", declared, joined(declared, vexl_test::random_bytes(256 * KB, 9))});
  const bytes bank = rom(rom_layout::lorom, 256 * KB, 0x08, 10);
  dumps.push_back({"stray bytes past the last bank", bank, joined(bank, vexl_test::random_bytes(0x100, 11))});
  return dumps;
}

TEST_F(Overdump, FindoverNotesTheExcessAfterTheReportAndChangesNothing) {
  options.find_overdump = 1;
  for (const dump& d : overdumps()) {
    const outcome o = road_.run(d.file);
    const std::uint32_t excess = static_cast<std::uint32_t>(d.file.size() - d.cartridge.size());
    EXPECT_TRUE(ends_with(o.report, possible_note(excess))) << d.name << "\n" << o.report;
    // find returns the first match, so equalling the last possible position proves the note
    // appears exactly once, as the report's end.
    EXPECT_EQ(o.report.find(possible_note(excess)), o.report.size() - possible_note(excess).size())
        << d.name << ": once, after the entry";
    EXPECT_EQ(o.result, analysis_unchanged) << d.name;
    EXPECT_EQ(o.file.size, d.file.size()) << d.name;
    EXPECT_TRUE(o.data == d.file) << d.name;
  }
}

// With -trim the written-back image must equal the cartridge byte for byte, and its size must be
// the cartridge's.
TEST_F(Overdump, TrimLeavesExactlyTheCartridge) {
  options.find_overdump = options.trim = 1;
  for (const dump& d : overdumps()) {
    const outcome o = road_.run(d.file);
    const std::uint32_t excess = static_cast<std::uint32_t>(d.file.size() - d.cartridge.size());
    EXPECT_TRUE(ends_with(o.report, trim_note(excess))) << d.name << "\n" << o.report;
    EXPECT_EQ(o.result, analysis_write_back) << d.name;
    ASSERT_EQ(o.file.size, d.cartridge.size()) << d.name;
    EXPECT_TRUE(o.data == d.cartridge) << d.name;
    EXPECT_EQ(zlib_crc(o.data), zlib_crc(d.cartridge)) << d.name;
  }
}

TEST_F(Overdump, TrimKeepsTheCopierHeaderAndWorksWithHeaderChanges) {
  const bytes cartridge = rom(rom_layout::lorom, MB, 0x0A);
  const bytes file = vexl_test::with_copier_header(repeated(cartridge, 2), copier_kind::swc);
  options.find_overdump = options.trim = 1;
  outcome o = road_.run(file);
  EXPECT_EQ(o.result, analysis_write_back);
  // The 512-byte copier header stays in front and only the image behind it is cut.
  EXPECT_TRUE(o.data == joined(first(file, 512), cartridge));
  EXPECT_EQ(zlib_crc(bytes(o.data.begin() + 512, o.data.end())), zlib_crc(cartridge));

  options.remove_header = 1;
  o = road_.run(file);
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_TRUE(o.data == cartridge) << "the header goes, and only the cartridge moves down";

  // Options persist between runs inside a test, so -remove_header is switched off before
  // -add_header is tried on a headerless file.
  options.remove_header = 0;
  options.add_header = 1;
  o = road_.run(repeated(cartridge, 2));
  EXPECT_EQ(o.result, analysis_write_back);
  // The added header is 512 zero bytes.
  EXPECT_TRUE(o.data == joined(bytes(512, 0), cartridge)) << "a new header goes before the trimmed image";
}

TEST_F(Overdump, InterleavedOverdumpIsTrimmedInCartridgeOrder) {
  // Without -deint the trim still writes the image as the analysis sees it.
  const bytes cartridge = rom(rom_layout::lorom, MB, 0x0A, 12);
  options.find_overdump = options.trim = 1;
  // Interleave kind 1 is detected and recorded in interleave_kind; the trimmed output is the
  // cartridge in its own order.
  const outcome o = road_.run(vexl_test::interleaved(repeated(cartridge, 2), 1));
  EXPECT_EQ(interleave_kind, 1u);
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_TRUE(o.data == cartridge);
}

TEST_F(Overdump, ImagesThatAreNoOverdumpsAreNeverCut) {
  options.find_overdump = options.trim = 1;
  // Sizes include ones that are no power of two, such as 1.25 MB, 2.5 MB and 1 MB plus 32 KB; none
  // of them may be noted or cut.
  const bytes images[] = {
      rom(rom_layout::lorom, 32 * KB, 0x05),     rom(rom_layout::lorom, 96 * KB, 0x07),
      rom(rom_layout::lorom, MB, 0x0A),          rom(rom_layout::lorom, 5 * MB / 4, 0x0B),
      rom(rom_layout::lorom, 3 * MB, 0x0C),      rom(rom_layout::hirom, 2 * MB, 0x0B),
      rom(rom_layout::hirom, 5 * MB / 2, 0x0C),  rom(rom_layout::exhirom, 6 * MB, 0x0D),
      rom(rom_layout::lorom, MB + 32 * KB, 0x0B),
  };
  for (const bytes& image : images) {
    const outcome o = road_.run(image);
    EXPECT_EQ(o.result, analysis_unchanged) << image.size();
    EXPECT_TRUE(o.data == image) << image.size();
    EXPECT_EQ(o.report.find("too large"), std::string::npos) << image.size();
  }
}

TEST_F(Overdump, KnownGoodDumpIsNeitherNotedNorCut) {
  // 1.25 MB declaring 1 MB: an unknown image of this shape loses 256 KB.
  bytes image = rom(rom_layout::lorom, 5 * MB / 4, 0x0A);
  options.find_overdump = options.trim = 1;
  outcome o = road_.run(image);
  // Shows that the shape alone would be cut to 1 MB, so the second run proves that the database
  // match is what stops the cut.
  EXPECT_EQ(o.file.size, MB);

  // forge_crc keeps the byte sum, so the internal checksum still holds after the forge.
  road_test::forge_crc(image, bomberman_crc);
  o = road_.run(image);
  ASSERT_NE(current_rom_index, 0u);
  EXPECT_EQ(o.result, analysis_unchanged);
  EXPECT_TRUE(o.data == image);
  EXPECT_EQ(o.report.find("too large"), std::string::npos);
}

TEST_F(Overdump, SafetrimCutsOnlyToAKnownDump) {
  options.find_overdump = options.trim = options.safe_trim = 1;
  const bytes unknown = repeated(rom(rom_layout::lorom, MB, 0x0A), 2);
  // Under -safetrim an unknown overdump gets neither a cut nor a note.
  outcome o = road_.run(unknown);
  EXPECT_EQ(o.result, analysis_unchanged);
  EXPECT_TRUE(o.data == unknown);
  EXPECT_EQ(o.report.find("too large"), std::string::npos) << "no note at all";

  // The cartridge's CRC-32 is a database key; its overdump's is not.
  bytes cartridge = rom(rom_layout::lorom, MB, 0x0A, 5);
  road_test::forge_crc(cartridge, bomberman_crc);
  ASSERT_EQ(zlib_crc(cartridge), bomberman_crc);
  const bytes file = repeated(cartridge, 2);
  // The overdump's own CRC-32 must not be a key, so any match can come only from the trimmed first
  // megabyte.
  ASSERT_EQ(db_find_crc(static_cast<std::uint32_t>(zlib_crc(file))), 0u);
  o = road_.run(file);
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_TRUE(o.data == cartridge);
  EXPECT_EQ(zlib_crc(o.data), bomberman_crc);
  EXPECT_TRUE(ends_with(o.report, trim_note(MB)));
}

// The not-found row is kept, while the hint row that would follow it is absent under -findover.
TEST_F(Overdump, FindoverKeepsOnlyTheFirstErrorRow) {
  options.find_overdump = 1;
  const outcome o = road_.run(repeated(rom(rom_layout::lorom, MB, 0x0A), 2));
  EXPECT_NE(o.report.find("ROM wasn't found in the database (possible bad dump)."), std::string::npos);
  EXPECT_EQ(o.report.find("You can try using -fix or -findover"), std::string::npos);
}

// short_pack only switches the country byte between 0x20 and 0x00; size and the other header
// fields are fixed by the caller.
bytes bs_cart(std::uint32_t size, bool short_pack) {
  vexl_test::synthetic_rom r;
  r.size = size;
  r.map = 0x80;
  r.type = 0x20;
  r.rom_size_byte = 0x0A;
  r.licensee = 0x33;
  r.country = short_pack ? 0x20 : 0x00;
  return vexl_test::build_image(r);
}

TEST_F(Overdump, BsCartsHaveTheirSizeCheckedAndAreNeverTrimmed) {
  options.find_overdump = options.trim = 1;
  const struct {
    std::uint32_t size;
    bool short_pack;
    bool mismatch;
  } rows[] = {
      {MB, false, false}, {MB, true, true}, {512 * KB, true, false}, {512 * KB, false, true}, {768 * KB, true, false},
  };
  for (const auto& r : rows) {
    const bytes image = bs_cart(r.size, r.short_pack);
    const outcome o = road_.run(image);
    // ASSERT ends the test early if the image is not reported as a BS cart, since the other checks
    // would then mean nothing.
    ASSERT_EQ(road_test::field(o.report, "Internal ROM Info", "Type"), "BS") << r.size;
    EXPECT_EQ(ends_with(o.report, "BS size mismatch\n"), r.mismatch) << r.size << " " << r.short_pack;
    EXPECT_EQ(o.result, analysis_unchanged);
    EXPECT_TRUE(o.data == image);
  }
  // A BS cart with filler at its end stays whole.
  bytes filled = bs_cart(MB, false);
  // The last quarter becomes 0xFF filler, which would count as excess in a non-BS image.
  std::fill(filled.begin() + 3 * MB / 4, filled.end(), 0xFF);
  const outcome o = road_.run(filled);
  EXPECT_EQ(o.result, analysis_unchanged);
  EXPECT_EQ(o.file.size, MB);
  EXPECT_EQ(o.report.find("too large"), std::string::npos);
}

TEST_F(Overdump, PadFillsWithTheLastByte) {
  options.pad = 1;
  for (const copier_kind kind : {copier_kind::none, copier_kind::swc}) {
    for (const std::uint32_t size : {0x300000u, 0x60000u}) {
      // The seed is the size so the two images differ.
      const bytes image = rom(rom_layout::lorom, size, -1, size);
      // Padding goes up to the next step: 3 MB to 4 MB, 384 KB to 512 KB, filled with the image's
      // last byte after any header.
      const std::uint32_t target = size == 0x300000u ? 0x400000u : 0x80000u;
      const bytes file = vexl_test::with_copier_header(image, kind);
      const outcome o = road_.run(file);
      EXPECT_EQ(o.result, analysis_write_back);
      bytes expected = joined(file, bytes(target - size, image.back()));
      EXPECT_TRUE(o.data == expected) << size;
      EXPECT_EQ(o.report.find("too large"), std::string::npos);
    }
    // 512 KB is already a step and 5 MB lies above the largest, so both stay as they are.
    for (const std::uint32_t size : {0x80000u, 0x500000u}) {
      const bytes file = vexl_test::with_copier_header(rom(rom_layout::lorom, size, -1), kind);
      const outcome o = road_.run(file);
      EXPECT_EQ(o.result, analysis_unchanged) << size;
      EXPECT_TRUE(o.data == file) << size;
    }
  }
}

TEST_F(Overdump, PadReachesTheLargestStepWithTheLargerBuffer) {
  // A road with the larger buffer has room for 3.5 MB to grow to 4 MB plus the 512-byte header.
  road_test::road large(large_max_rom_size);
  options.pad = 1;
  const bytes image = rom(rom_layout::lorom, 0x380000, -1);
  const outcome o = large.run(vexl_test::with_copier_header(image, copier_kind::swc));
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_EQ(o.file.size, 512u + 0x400000u);
  const bytes six = rom(rom_layout::lorom, 0x600000, -1);
  EXPECT_EQ(large.run(six).result, analysis_unchanged) << "no step above 4 MB";
}

TEST_F(Overdump, PadStaysInsideABufferOfTheFileAlone) {
  // A file analysed outside the shared buffer has no room to grow.
  options.pad = 1;
  bytes own = rom(rom_layout::lorom, 0x60000, -1);
  // shrink_to_fit leaves the vector with no spare room past the image; run_on with nullptr uses it
  // as the file's only buffer, so padding must leave the size at 384 KB.
  own.shrink_to_fit();
  rom_file file;
  file.file_name = file.inner_name = "own.sfc";
  file.size = static_cast<std::uint32_t>(own.size());
  file.data = own.data();
  outcome o;
  EXPECT_EQ(road_test::road::run_on(file, nullptr, o), analysis_unchanged);
  EXPECT_EQ(file.size, 0x60000u);
}

TEST_F(Overdump, TrimThenPad) {
  // The trim comes first; a cut to an in-between size is padded again.
  options.find_overdump = options.trim = options.pad = 1;
  const bytes three = rom(rom_layout::lorom, 3 * MB, 0x0C, 3);
  // 3 MB plus 1 MB of filler is first cut to 3 MB, which is no step, and is then padded back to 4
  // MB with the last byte of the 3 MB image.
  const outcome o = road_.run(joined(three, filler(MB)));
  EXPECT_TRUE(ends_with(o.report, trim_note(MB)));
  EXPECT_EQ(o.result, analysis_write_back);
  EXPECT_TRUE(o.data == joined(three, bytes(MB, three.back())));
}

}  // namespace
