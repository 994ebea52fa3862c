// A table of synthetic images against what the analysis road must find and
// report: copier header kind, layout, interleave kind (and the exact bytes
// written back after repair), cartridge type, size text and checksum verdict.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/report_format.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/tests/road_fixture.h"
#include "vexl/digest/crc32.h"

namespace {

using vexl_test::bytes;
using vexl_test::copier_kind;
using vexl_test::rom_layout;
using vexl_test::synthetic_rom;
using road_test::field;

// One megabit in bytes; table sizes are given in megabits and multiplied by this.
constexpr std::uint32_t mbit = 0x20000;

// One image to build: the ROM description, the copier header and the interleave kind. It is
// followed by the report values that analysing it must produce.
struct table_row {
  const char* what;
  synthetic_rom rom;
  copier_kind copier;
  unsigned interleave;  // applied to the image before the copier header
  // expected
  const char* header_kind;
  // In the rows this follows the copier header: 5 with none, 2 with SWC, 3 with FIG, 4 with GD3 or
  // UFO, and 1 with an unknown header.
  std::uint8_t format_code;
  // The report text is this prefix with "ROM" appended; for example, "Extended Hi" becomes
  // "Extended HiROM".
  const char* bank;
  const char* chip;
  const char* size_text;
  bool checksum_good;
};

// Leaves type and map at the synthetic_rom defaults; with_type overrides both for the special-chip
// rows.
synthetic_rom rom(rom_layout layout, std::uint32_t mbits, std::uint32_t seed) {
  synthetic_rom r;
  r.layout = layout;
  r.size = mbits * mbit;
  r.seed = seed;
  return r;
}

synthetic_rom with_type(synthetic_rom r, std::uint8_t type, int map) {
  r.type = type;
  r.map = map;
  return r;
}

// For these rows the expected Checksum field shows expected_sum + 1 as the second value.
synthetic_rom with_bad_checksum(synthetic_rom r) {
  r.bad_checksum = true;
  return r;
}

// The mask matters because expected_sum + 1 is an int. For example, 0xFFFF + 1 is 0x10000, which
// masks to 0000 instead of printing five digits.
std::string hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
  return text;
}

// Built once on first call and reused; the test only reads it.
const std::vector<table_row>& rows() {
  static const std::vector<table_row> table = {
      {"LoROM 8 Mbit", rom(rom_layout::lorom, 8, 1), copier_kind::none, 0, "None", 5, "Lo", "Normal + Batt", "8 Mb", true},
      {"HiROM 16 Mbit, SWC", rom(rom_layout::hirom, 16, 2), copier_kind::swc, 0, "SWC", 2, "Hi", "Normal + Batt", "16 Mb", true},
      {"LoROM 12 Mbit, FIG", rom(rom_layout::lorom, 12, 3), copier_kind::fig, 0, "FIG", 3, "Lo", "Normal + Batt", "12 Mb", true},
      {"HiROM 20 Mbit, GD3", rom(rom_layout::hirom, 20, 4), copier_kind::gd3, 0, "GD3", 4, "Hi", "Normal + Batt", "20 Mb", true},
      {"LoROM 24 Mbit, UFO", rom(rom_layout::lorom, 24, 5), copier_kind::ufo, 0, "UFO", 4, "Lo", "Normal + Batt", "24 Mb", true},
      {"HiROM 24 Mbit, unknown header", rom(rom_layout::hirom, 24, 6), copier_kind::unknown, 0, "Exists (type?)", 1, "Hi",
       "Normal + Batt", "24 Mb", true},
      {"ExHiROM 48 Mbit", rom(rom_layout::exhirom, 48, 7), copier_kind::none, 0, "None", 5, "Extended Hi", "Normal + Batt",
       "48 Mb", true},
      {"ExHiROM 40 Mbit, SWC", rom(rom_layout::exhirom, 40, 8), copier_kind::swc, 0, "SWC", 2, "Extended Hi",
       "Normal + Batt", "40 Mb", true},
      {"LoROM 4 Mbit, bad checksum", with_bad_checksum(rom(rom_layout::lorom, 4, 9)), copier_kind::none, 0, "None", 5, "Lo",
       "Normal + Batt", "4 Mb", false},
      {"HiROM 24 Mbit, bad checksum", with_bad_checksum(rom(rom_layout::hirom, 24, 10)), copier_kind::swc, 0, "SWC", 2,
       "Hi", "Normal + Batt", "24 Mb", false},
      {"Game Doctor, LoROM 8 Mbit", rom(rom_layout::lorom, 8, 11), copier_kind::gd3, 1, "GD3", 4, "Lo", "Normal + Batt",
       "8 Mb", true},
      {"Game Doctor, LoROM 12 Mbit", rom(rom_layout::lorom, 12, 12), copier_kind::none, 1, "None", 5, "Lo",
       "Normal + Batt", "12 Mb", true},
      {"UFO, HiROM 16 Mbit", rom(rom_layout::hirom, 16, 13), copier_kind::ufo, 1, "UFO", 4, "Hi", "Normal + Batt", "16 Mb",
       true},
      {"Game Doctor, HiROM 20 Mbit", rom(rom_layout::hirom, 20, 14), copier_kind::none, 1, "None", 5, "Hi",
       "Normal + Batt", "20 Mb", true},
      {"Game Doctor, HiROM 24 Mbit, sum matches", rom(rom_layout::hirom, 24, 15), copier_kind::gd3, 1, "GD3", 4, "Hi",
       "Normal + Batt", "24 Mb", true},
      {"Game Doctor 24, LoROM", rom(rom_layout::lorom, 24, 16), copier_kind::gd3, 2, "GD3", 4, "Lo", "Normal + Batt",
       "24 Mb", true},
      {"Game Doctor 24, HiROM", rom(rom_layout::hirom, 24, 17), copier_kind::gd3, 2, "GD3", 4, "Hi", "Normal + Batt",
       "24 Mb", true},
      {"GD Deinterleaved, SA-1", with_type(rom(rom_layout::lorom, 16, 18), 0x35, 0x23), copier_kind::none, 3, "None", 5,
       "Lo", "SA-1 + Batt", "16 Mb", true},
      {"Super FX in order", with_type(rom(rom_layout::lorom, 8, 19), 0x14, 0x20), copier_kind::none, 0, "None", 5, "Lo",
       "Super FX", "8 Mb", true},
      {"Super FX interleaved, 8 Mbit", with_type(rom(rom_layout::lorom, 8, 20), 0x14, 0x20), copier_kind::swc, 4, "SWC", 2,
       "Lo", "Super FX", "8 Mb", true},
      {"Super FX interleaved, 16 Mbit", with_type(rom(rom_layout::lorom, 16, 21), 0x15, 0x20), copier_kind::none, 4, "None",
       5, "Lo", "Super FX2 + Batt", "16 Mb", true},
      {"Swapped ExHiROM 48 Mbit", rom(rom_layout::exhirom, 48, 22), copier_kind::none, 5, "None", 5, "Extended Hi",
       "Normal + Batt", "48 Mb", true},
      {"Swapped ExHiROM 38 Mbit", rom(rom_layout::exhirom, 38, 23), copier_kind::none, 5, "None", 5, "Extended Hi",
       "Normal + Batt", "38 Mb", true},
      {"EHi interleave 48 Mbit", rom(rom_layout::exhirom, 48, 24), copier_kind::swc, 6, "SWC", 2, "Extended Hi",
       "Normal + Batt", "48 Mb", true},
      {"EHi interleave and swap 40 Mbit", rom(rom_layout::exhirom, 40, 25), copier_kind::none, 7, "None", 5, "Extended Hi",
       "Normal + Batt", "40 Mb", true},
      {"LoROM stored as HiROM", rom(rom_layout::lorom, 8, 26), copier_kind::none, 8, "None", 5, "Lo", "Normal + Batt",
       "8 Mb", true},
  };
  return table;
}

std::string hex8(std::uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

// Each image goes through the whole road with -deint and the one-field-per-
// line report: the report's rows, the result and the bytes written back.
TEST(SyntheticImages, TableOfExpectedFindings) {
  road_test::road road;
  // The one-field-per-line format and -deint are set once and hold for every row in the loop.
  use_info2_format();
  options.deinterleave = 1;
  for (const auto& row : rows()) {
    SCOPED_TRACE(row.what);
    const bytes original = vexl_test::build_image(row.rom);
    const bytes file = vexl_test::with_copier_header(vexl_test::interleaved(original, row.interleave), row.copier);
    // The outcome carries the report text, the result code, the file size and the buffer contents
    // after the run.
    const road_test::outcome o = road.run(file);
    const std::string& r = o.report;

    EXPECT_EQ(field(r, "Internal ROM Info", "Header"), row.header_kind);
    // rom_format_code and interleave_kind are globals left behind by the run, so they are read
    // straight after it.
    EXPECT_EQ(rom_format_code, row.format_code);
    EXPECT_EQ(field(r, "Internal ROM Info", "Bank"), std::string(row.bank) + "ROM");
    EXPECT_EQ(interleave_kind, row.interleave);
    EXPECT_EQ(field(r, "Internal ROM Info", "Interleaved"), interleave_names[row.interleave]);
    EXPECT_EQ(field(r, "Internal ROM Info", "Type"), row.chip);
    EXPECT_EQ(field(r, "Internal ROM Info", "ROM"), row.size_text);
    // The checksum is taken from the in-order original, so any interleave must have been undone
    // before the sum is checked.
    const std::uint16_t expected_sum = vexl_test::cartridge_checksum(original);
    if (row.checksum_good) {
      EXPECT_EQ(field(r, "Internal ROM Info", "Checksum"), "Good 0x" + hex4(expected_sum));
    } else {
      // The expected text puts the computed sum first and the stored, off-by-one value second.
      EXPECT_EQ(field(r, "Internal ROM Info", "Checksum"),
                "Bad 0x" + hex4(expected_sum) + " != 0x" + hex4(expected_sum + 1));
    }
    // The CRC-32 is the cartridge-order image's, whatever the file's order.
    EXPECT_EQ(field(r, "Hashes", "CRC32"),
              hex8(crc32_of(original.data(), static_cast<std::uint32_t>(original.size()))));
    // None of the random synthetic images is in the database, so each report gives the not-found
    // line.
    EXPECT_EQ(field(r, "Database", ""), "ROM wasn't found in the database (possible bad dump).");

    // With -deint only a repaired image is written back, and then in
    // cartridge order behind its copier header, byte for byte.
    const std::uint32_t header = row.copier == copier_kind::none ? 0 : 512;
    if (row.interleave == 0) {
      // An in-order file is left alone, even with -deint on, and keeps its full size.
      EXPECT_EQ(o.result, analysis_unchanged);
      EXPECT_EQ(o.file.size, file.size());
    } else {
      ASSERT_EQ(o.result, analysis_write_back);
      // The repaired file is the unchanged copier header followed by the in-order image. Its size
      // therefore equals the header plus the original, whatever the file's order was.
      ASSERT_EQ(o.file.size, header + original.size());
      EXPECT_TRUE(std::equal(original.begin(), original.end(), o.data.begin() + header)) << "bytes differ after repair";
      EXPECT_TRUE(std::equal(file.begin(), file.begin() + header, o.data.begin())) << "copier header changed";
    }
  }
}

// Without -deint an interleaved image is still analysed in cartridge order
// but nothing asks for a write-back.
TEST(SyntheticImages, InterleavedImageWithoutDeintIsNotWrittenBack) {
  road_test::road road;
  const bytes original = vexl_test::build_image(rom(rom_layout::hirom, 16, 40));
  // No copier header, interleave kind 1 and no -deint option set in this test.
  const road_test::outcome o = road.run(vexl_test::interleaved(original, 1));
  EXPECT_EQ(interleave_kind, 1u);
  EXPECT_EQ(o.result, analysis_unchanged);
  // The buffer was still reordered into cartridge order for analysis, even though the result asks
  // for no write-back.
  EXPECT_TRUE(o.data == original) << "the buffer holds the repaired image";
}

}  // namespace
