// Copier-header detection and the own 32-byte block: written, read back,
// refused when damaged, restored into the internal header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/copier_header.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/tests/road_fixture.h"
#include "vexl/analysis/vexl_header.h"

namespace {

using vexl_test::bytes;

// A file whose first 512 bytes sum to `sum` (spread over the bytes).
bytes file_with_first_sum(std::uint32_t size, std::uint32_t sum) {
  // Fills bytes with 255 while more than 255 of the sum is left, then puts the remainder in one
  // byte. For 3499 that is thirteen 255s (3315) and one 184. Sums up to 512 × 255 can be reached.
  bytes file(size, 0);
  for (std::uint32_t i = 0; i < 512 && sum > 0; ++i) {
    const std::uint32_t b = sum > 255 ? 255 : sum;
    file[i] = static_cast<unsigned char>(b);
    sum -= b;
  }
  return file;
}

TEST(CopierHeader, SizeDecidesFirst) {
  // Size is checked first. 0x8200 is 0x200 past a multiple of 2048, so a header is taken even
  // though 0xFF bytes sum high. 0x8000 = 16 × 2048 gives none, with rom_format_code 5.
  bytes ff(0x8200, 0xFF);
  EXPECT_EQ(detect_copier_header(ff.data(), 0x8200).size, 512u) << "0x200 over a multiple of 2048: always a header";
  EXPECT_EQ(detect_copier_header(ff.data(), 0x8000).size, 0u);
  EXPECT_STREQ(detect_copier_header(ff.data(), 0x8000).header_kind_text, "None");
  EXPECT_EQ(rom_format_code, 5);
}

TEST(CopierHeader, ByteSumDecidesOtherSizes) {
  // 0x8100 fits neither size rule, so the sum of the first 512 bytes decides: 3499 counts as a
  // header of unknown kind, code 1, and 3500 gives no header.
  bytes low = file_with_first_sum(0x8100, 3499);
  const auto yes = detect_copier_header(low.data(), 0x8100);
  EXPECT_EQ(yes.size, 512u);
  EXPECT_STREQ(yes.header_kind_text, "Exists (type?)");
  EXPECT_EQ(rom_format_code, 1);
  bytes high = file_with_first_sum(0x8100, 3500);
  EXPECT_EQ(detect_copier_header(high.data(), 0x8100).size, 0u);
}

TEST(CopierHeader, FileShorterThanAHeaderHasNone) {
  // Files below 512 bytes never have a header. Exactly 512 zero bytes is taken as a header
  // followed by an empty image.
  for (std::uint32_t size : {0u, 1u, 100u, 511u}) {
    bytes file(size, 0);
    EXPECT_EQ(detect_copier_header(file.data(), size).size, 0u) << size;
  }
  bytes exact(512, 0);
  EXPECT_EQ(detect_copier_header(exact.data(), 512).size, 512u) << "all header, empty image";
}

TEST(CopierHeader, KindsInTableOrder) {
  struct kind_case {
    std::vector<std::pair<int, int>> bytes_set;
    const char* text;
    std::uint8_t code;
  };
  // Cases are checked in table order. The SWC bytes (0xAA 0xBB at 8–9, 0x04 at 10) win even when a
  // FIG pair is at 4–5. FIG is found by any of the listed pairs. An unlisted pair, or 0x05 at byte
  // 10, falls back to code 1.
  const std::vector<kind_case> cases = {
      {{{8, 0xAA}, {9, 0xBB}, {10, 0x04}}, "SWC", 2},
      {{{8, 0xAA}, {9, 0xBB}, {10, 0x04}, {4, 0x77}, {5, 0x83}}, "SWC", 2},
      {{{4, 0x77}, {5, 0x83}}, "FIG", 3},
      {{{4, 0xF7}, {5, 0x83}}, "FIG", 3},
      {{{4, 0x47}, {5, 0x83}}, "FIG", 3},
      {{{4, 0xDD}, {5, 0x82}}, "FIG", 3},
      {{{4, 0xDD}, {5, 0x02}}, "FIG", 3},
      {{{4, 0xFD}, {5, 0x82}}, "FIG", 3},
      {{{4, 0x00}, {5, 0x80}}, "FIG", 3},
      {{{4, 0x11}, {5, 0x02}}, "FIG", 3},
      {{{4, 0x11}, {5, 0x03}}, "Exists (type?)", 1},
      {{{8, 0xAA}, {9, 0xBB}, {10, 0x05}}, "Exists (type?)", 1},
  };
  for (const auto& c : cases) {
    bytes file(0x8200, 0);
    file[4] = 0x01;  // no FIG pair by accident
    for (auto [at, value] : c.bytes_set) file[at] = static_cast<unsigned char>(value);
    EXPECT_STREQ(detect_copier_header(file.data(), 0x8200).header_kind_text, c.text);
    EXPECT_EQ(rom_format_code, c.code) << c.text;
  }
  bytes gd3(0x8200, 0);
  gd3[4] = 0x01;
  // The GD3 text at offset 0 and the UFO text at offset 8 both give code 4.
  std::memcpy(gd3.data(), "GAME DOCTOR SF 3", 16);
  EXPECT_STREQ(detect_copier_header(gd3.data(), 0x8200).header_kind_text, "GD3");
  EXPECT_EQ(rom_format_code, 4);
  bytes ufo(0x8200, 0);
  ufo[4] = 0x01;
  std::memcpy(ufo.data() + 8, "SUPERUFO", 8);
  EXPECT_STREQ(detect_copier_header(ufo.data(), 0x8200).header_kind_text, "UFO");
  EXPECT_EQ(rom_format_code, 4) << "a Super UFO image keeps the Game Doctor code";
}

// A LoROM image behind a copier header of the kind, with a block written
// from its internal header.
struct file_with_block {
  // The whole file: copier header with the block, then the image.
  bytes file;
  // The image before any change, kept to compare against what is restored.
  bytes original_image;
};

file_with_block make_block_file(vexl_test::copier_kind kind, std::uint8_t port1, std::uint8_t port2) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x80000;
  // Country 9 makes the layout and country byte 0x19: layout 1 for LoROM, country 9.
  rom.country = 9;
  file_with_block f;
  f.original_image = vexl_test::build_image(rom);
  f.file = vexl_test::with_copier_header(f.original_image, kind);
  // The arguments are the header, the image, its size, the header offset, the type text and the
  // two ports.
  fill_vexl_header(f.file.data(), f.file.data() + 512, rom.size, 0x7FC0, "Normal + Batt", port1, port2);
  return f;
}

TEST(VexlHeader, WrittenBlockReadsBackWithItsFields) {
  auto f = make_block_file(vexl_test::copier_kind::fig, 0, 6);
  const unsigned char* b = f.file.data() + vexl_header::offset;
  EXPECT_EQ(b[vexl_header::layout_country], 0x19);
  EXPECT_EQ(std::memcmp(b + vexl_header::internal_name, f.original_image.data() + 0x7FC0, 21), 0);
  EXPECT_EQ(b[vexl_header::internal_checksum], f.original_image[0x7FDE]);
  EXPECT_EQ(b[vexl_header::internal_checksum + 1], f.original_image[0x7FDF]);
  EXPECT_EQ(std::memcmp(b + vexl_header::magic, "VEXL", 4), 0);
  EXPECT_EQ(b[vexl_header::version], 22);
  EXPECT_EQ(b[vexl_header::ports], 0x06);
  // Sum and complement always add up to 255.
  EXPECT_EQ(b[vexl_header::sum] + b[vexl_header::sum_complement], 255);
  std::uint32_t s = 0;
  // The sum is taken over all 32 bytes with 0xFF in the sum byte and 0 in the complement byte; its
  // low byte is stored.
  for (std::uint32_t i = 0; i < 32; ++i) s += i == vexl_header::sum ? 0xFF : i == vexl_header::sum_complement ? 0 : b[i];
  EXPECT_EQ(s & 0xFF, b[vexl_header::sum]) << "sum taken with 0xFF and 0x00 in its two bytes";

  const char* kind = "FIG";
  EXPECT_TRUE(check_vexl_header(f.file.data(), kind));
  // On success, " + VEXL" is added to the header kind text.
  EXPECT_STREQ(kind, "FIG + VEXL");
}

TEST(VexlHeader, KindTextWithBlock) {
  const std::vector<std::pair<vexl_test::copier_kind, const char*>> cases = {
      {vexl_test::copier_kind::swc, "SWC + VEXL"}, {vexl_test::copier_kind::fig, "FIG + VEXL"},
      {vexl_test::copier_kind::gd3, "GD3 + VEXL"}, {vexl_test::copier_kind::ufo, "UFO + VEXL"},
      {vexl_test::copier_kind::unknown, "VEXL"}};
  road_test::road road;
  use_info2_format();
  // An unknown copier kind shows only "VEXL". Version byte 22 is shown as 2.2.
  for (const auto& [kind, text] : cases) {
    auto f = make_block_file(kind, 1, 0);
    const auto o = road.run(f.file);
    EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "Header"), text);
    EXPECT_EQ(road_test::field(o.report, "VEXL Header", "Version"), "2.2");
    EXPECT_EQ(road_test::field(o.report, "VEXL Header", "Port 1"), port_name(1));
    EXPECT_EQ(road_test::field(o.report, "VEXL Header", "Port 2"), port_name(0));
  }
}

TEST(VexlHeader, DamagedBlockIsRefusedSilently) {
  struct damage {
    const char* what;
    std::uint32_t at;
    int value;  // -1: add one
  };
  // Changing the magic, the version (21 instead of 22), the sum, the complement or a byte the sum
  // covers each makes the check fail. The kind text is then left untouched.
  const std::vector<damage> cases = {
      {"magic", vexl_header::magic + 3, 'X'},
      {"version 21", vexl_header::version, 21},
      {"sum one off", vexl_header::sum, -1},
      {"complement one off", vexl_header::sum_complement, -1},
      {"a field byte changed", vexl_header::internal_name + 4, -1},
  };
  for (const auto& d : cases) {
    auto f = make_block_file(vexl_test::copier_kind::swc, 0, 0);
    unsigned char& b = f.file[vexl_header::offset + d.at];
    b = d.value < 0 ? static_cast<unsigned char>(b + 1) : static_cast<unsigned char>(d.value);
    const char* kind = "SWC";
    EXPECT_FALSE(check_vexl_header(f.file.data(), kind)) << d.what;
    EXPECT_STREQ(kind, "SWC") << d.what;
  }
}

// Blocks with a bad layout or country nibble, resealed so that only that
// field is wrong.
TEST(VexlHeader, LayoutAndCountryNibblesAreChecked) {
  // Each case reseals the sum so only the nibble is wrong. Countries 0xE and 0xF are refused with
  // layout 1, and layouts 0, 4 and 0xF are refused with country 1.
  for (int layout_country : {0x0E | 0x10, 0x0F | 0x10, 0x01, 0x41, 0xF1}) {
    auto f = make_block_file(vexl_test::copier_kind::swc, 0, 0);
    unsigned char* b = f.file.data() + vexl_header::offset;
    b[0] = static_cast<unsigned char>(layout_country);
    b[vexl_header::sum] = 0xFF;
    b[vexl_header::sum_complement] = 0;
    std::uint32_t s = 0;
    for (int i = 0; i < 32; ++i) s += b[i];
    b[vexl_header::sum] = static_cast<unsigned char>(s & 0xFF);
    b[vexl_header::sum_complement] = static_cast<unsigned char>(255 - (s & 0xFF));
    const char* kind = "SWC";
    EXPECT_FALSE(check_vexl_header(f.file.data(), kind)) << std::hex << layout_country;
  }
  for (int layout : {0x10, 0x20, 0x30}) {
    bytes header(512, 0);
    bytes image(0x410000, 0);
    // Layouts 1, 2 and 3 match headers at 0x7FC0, 0xFFC0 and 0x40FFC0. Country 13 is accepted in
    // each, so layout 1 gives 0x1D.
    const std::uint32_t offset = layout == 0x10 ? 0x7FC0 : layout == 0x20 ? 0xFFC0 : 0x40FFC0;
    image[offset + 0x19] = 13;
    fill_vexl_header(header.data(), image.data(), static_cast<std::uint32_t>(image.size()), offset, "Normal", 0, 0);
    EXPECT_EQ(header[vexl_header::offset], layout | 13);
    const char* kind = "Exists (type?)";
    EXPECT_TRUE(check_vexl_header(header.data(), kind));
  }
}

TEST(VexlHeader, LargeCountryNeverSpillsIntoTheLayout) {
  bytes header(512, 0);
  bytes image(0x10000, 0);
  // A country byte of 0x1A does not fit a nibble. The layout nibble stays 1, and the block fails
  // its check when read.
  image[0x7FC0 + 0x19] = 0x1A;
  fill_vexl_header(header.data(), image.data(), 0x10000, 0x7FC0, "Normal", 0, 0);
  EXPECT_EQ(header[vexl_header::offset] >> 4, 1) << "layout stays LoROM";
  const char* kind = "SWC";
  EXPECT_FALSE(check_vexl_header(header.data(), kind)) << "an unrepresentable country is refused on reading";
}

TEST(VexlHeader, NotFoundPortsGiveFF) {
  bytes header(512, 0);
  bytes image(0x8000, 0);
  // The "not found" record carries 0xFF for both ports.
  fill_vexl_header(header.data(), image.data(), 0x8000, 0x7FC0, "Normal", rom_db[0].port1, rom_db[0].port2);
  // (0xFF << 4) | 0xFF = 0xFFF, and masked to a byte that is 0xFF.
  EXPECT_EQ(header[vexl_header::offset + vexl_header::ports], 0xFF);
}

TEST(VexlHeader, RestorePutsNameCountryAndChecksumBack) {
  auto f = make_block_file(vexl_test::copier_kind::swc, 0, 0);
  unsigned char* image = f.file.data() + 512;
  // The name, the country and both checksum words are damaged inside the image behind the block.
  std::memcpy(image + 0x7FC0, "SOMETHING ELSE", 14);
  image[0x7FC0 + 0x19] = 2;
  image[0x7FDC] ^= 0x55;
  image[0x7FDF] ^= 0x0F;
  road_test::road road;
  use_info2_format();
  const auto o = road.run(f.file);
  EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "Header"), "SWC + VEXL");
  // The road restores them from the block, so the image equals the original and its checksum
  // checks good. Country 9 shows as Germ/Aust/Switz.
  EXPECT_TRUE(std::equal(f.original_image.begin(), f.original_image.end(), o.data.begin() + 512));
  EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "Checksum").substr(0, 7), "Good 0x")
      << "the restored header checks as good";
  EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "Country"), "Germ/Aust/Switz");
}

TEST(VexlHeader, BsCartRestoresOnlyTheNameAndWritesCountryZero) {
  bytes header(512, 0);
  bytes image(0x8000, 0);
  std::memcpy(image.data() + 0x7FC0, "BS NAME", 7);
  image[0x7FC0 + 0x19] = 5;
  image[0x7FDE] = 0x34;
  fill_vexl_header(header.data(), image.data(), 0x8000, 0x7FC0, "BS", 0, 0);
  // A BS header gets country 0, so with layout 1 the byte is 0x10.
  EXPECT_EQ(header[vexl_header::offset], 0x10);

  bytes changed = image;
  std::memcpy(changed.data() + 0x7FC0, "OTHER", 5);
  changed[0x7FC0 + 0x19] = 7;
  changed[0x7FDE] = 0x99;
  // Restoring a BS header writes back only the name.
  restore_from_vexl_header(header.data(), changed.data(), 0x8000, 0x7FC0, "BS");
  EXPECT_EQ(std::memcmp(changed.data() + 0x7FC0, "BS NAME", 7), 0);
  EXPECT_EQ(changed[0x7FC0 + 0x19], 7) << "country untouched";
  EXPECT_EQ(changed[0x7FDE], 0x99) << "checksum untouched";
}

TEST(VexlHeader, HeaderlessFileIsNeverSearched) {
  vexl_test::synthetic_rom rom;
  rom.size = 0x80000;
  bytes file = vexl_test::build_image(rom);
  bytes header(512, 0);
  fill_vexl_header(header.data(), file.data(), rom.size, 0x7FC0, "Normal", 0, 0);
  // The block is copied into the first 512 bytes of a headerless image. With no copier header it
  // is never looked for, so no VEXL section appears.
  std::memcpy(file.data() + vexl_header::offset, header.data() + vexl_header::offset, 32);
  // The header checksum is computed again after the copied bytes changed the image.
  vexl_test::fix_checksum(file, 0x7FC0);
  road_test::road road;
  use_info2_format();
  const auto o = road.run(file);
  EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "Header"), "None");
  EXPECT_EQ(o.report.find("VEXL Header"), std::string::npos);
}

TEST(VexlHeader, RestoreIntoAnImageTooShortForItsHeaderWritesNothingOutside) {
  // 0x8100 bytes whose first 512 sum low: a header and an image of 0x7F00
  // bytes, shorter than the LoROM header's place.
  bytes file = file_with_first_sum(0x8100, 10);
  // The block claims a 0x7F00-byte image with its header at 0x7FC0, beyond the image's end. 0x7F00
  // bytes is 32512 × 8 / 1024 = 254 Kb, which the ROM row shows.
  fill_vexl_header(file.data(), file.data() + 512, 0x7F00, 0x7FC0, "Normal", 0, 0);
  road_test::road road;
  use_info2_format();
  // In a buffer of exactly the file's size, so a write past it shows.
  road_test::outcome o;
  o.file = {"f", "f", 0x8100, container_type::uncompressed, file.data()};
  road_test::road::run_on(o.file, nullptr, o);
  // A low byte sum gives a header of unknown kind with a valid block, so the Header row shows only
  // "VEXL". The header cannot be read, so the checksum is Corrupt.
  EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "Header"), "VEXL");
  EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "ROM"), "254 Kb");
  EXPECT_EQ(road_test::field(o.report, "Internal ROM Info", "Checksum").substr(0, 9), "Corrupt, ");
}

}  // namespace
