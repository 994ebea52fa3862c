// Layout choice, cartridge type, checksum rules with the CRC-32 beside them,
// and the field texts of the internal header.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/cartridge_type.h"
#include "vexl/analysis/header_fields.h"
#include "vexl/analysis/interleave.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/rom_checksum.h"
#include "vexl/driver/global_state.h"

namespace {

using vexl_test::bytes;

// Reference CRC-32 from zlib, started from 0, against which the CRC that compute_checksum hands
// back through its out-parameter is compared.
std::uint32_t zlib_crc(const unsigned char* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(n)));
}

// Adds b[from] through b[from + n - 1] into a 32-bit total; callers mask with 0xFFFF, and unsigned
// wraparound keeps the low 16 bits right even when one sum is subtracted from another before
// masking.
std::uint32_t sum_of(const bytes& b, std::size_t from, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = from; i < from + n; ++i) s += b[i];
  return s;
}

// The cases pin the edges: below 0x8000 is refused, 0x8000 and 0x8200 (one 512-byte copier header
// more) pass while 0x8100 does not, and the top is the default maximum plus 512, since 0x600000 +
// 512 passes and one byte more fails.
TEST(RomSizePlausible, Boundaries) {
  constexpr file_errors ok = file_errors::none;
  constexpr file_errors refused = file_errors::implausible_size;
  const std::vector<std::pair<std::uint32_t, file_errors>> cases = {
      {0x7FFF, refused}, {0x8000, ok},  {0x8200, ok},  {0x8100, refused}, {0x3FE00, refused},
      {0x40000, ok},     {0x40001, ok}, {0x10000, ok}, {0x10200, ok},     {0x600000 + 512, ok},
      {0x600000 + 513, refused},        {0, refused}};
  for (auto [size, verdict] : cases) EXPECT_EQ(rom_size_plausible(size), verdict) << std::hex << size;
  // max_rom_size is a global the check reads, so raising it admits 0x800200; it is set back
  // afterwards so later tests see the default limit.
  max_rom_size = large_max_rom_size;
  EXPECT_EQ(rom_size_plausible(0x800200), ok);
  EXPECT_EQ(rom_size_plausible(0x800201), refused);
  max_rom_size = default_max_rom_size;
}

// Puts a header with a valid pair (or not), country and map byte at h.
void put_header(bytes& image, std::uint32_t h, std::uint8_t map, bool valid, std::uint8_t country = 1) {
  // Offsets are from the header start h: 0x15 map byte, 0x19 country, 0x1C..0x1F two little-endian
  // words; when valid they are 0x0000 and 0xFFFF, which add to 0xFFFF, otherwise 0x3412 and
  // 0xFFFF, which do not.
  image[h + 0x15] = map;
  image[h + 0x19] = country;
  image[h + 0x1C] = valid ? 0x00 : 0x12;
  image[h + 0x1D] = valid ? 0x00 : 0x34;
  image[h + 0x1E] = 0xFF;
  image[h + 0x1F] = 0xFF;
}

// mbits counts whole 0x20000-byte megabits, and the global interleave_kind is cleared first so a
// kind left by an earlier test cannot carry over.
std::uint32_t choose(bytes& image) {
  std::uint32_t size = static_cast<std::uint32_t>(image.size()), mbits = size / 0x20000;
  interleave_kind = 0;
  return choose_internal_header(image.data(), size, mbits);
}

// A zeroed 32 KB image has no room for the 0xFFC0 place, so the LoROM place is returned.
TEST(ChooseInternalHeader, ThirtyTwoKilobytesIsLoRom) {
  bytes image(0x8000, 0);
  EXPECT_EQ(choose(image), 0x7FC0u);
}

// The trailing comments give the LoROM and HiROM scores the rows imply: a valid pair weighs more
// than a known map byte, and equal scores go to 0x7FC0.
TEST(ChooseInternalHeader, ScoresDecide) {
  struct score_case {
    std::uint8_t lo_map;
    bool lo_valid;
    std::uint8_t hi_map;
    bool hi_valid;
    std::uint32_t expected;
  };
  const std::vector<score_case> cases = {
      {0x20, true, 0x21, true, 0x7FC0},   // 18 against 18: ties go to LoROM
      {0x77, true, 0x21, true, 0xFFC0},   // unknown LoROM map: 14 against 18
      {0x77, true, 0x77, true, 0x7FC0},   // an unknown HiROM map lowers only HiROM: 14 against 14
      {0x20, false, 0x80, true, 0xFFC0},  // 8 against 16
      {0x20, true, 0x80, true, 0x7FC0},   // 18 against 16
      {0x20, false, 0x21, false, 0x7FC0}, // 8 against 8
      {0x77, false, 0x80, false, 0xFFC0}, // 4 against 6
  };
  for (const auto& c : cases) {
    // A fresh zeroed 256 KB image per case, so both places exist and only the two written headers
    // differ.
    bytes image(0x40000, 0);
    put_header(image, 0x7FC0, c.lo_map, c.lo_valid);
    put_header(image, 0xFFC0, c.hi_map, c.hi_valid);
    EXPECT_EQ(choose(image), c.expected) << std::hex << int(c.lo_map) << " " << int(c.hi_map);
  }
}

TEST(ChooseInternalHeader, NoHeaderBeyondTheImageIsChosen) {
  // A 48 KB image: the HiROM place lies beyond its end.
  bytes image(0xC000, 0);
  // An unknown map, a bad pair and country 200 make this header weak, yet it is still chosen
  // because 0xFFC0 lies past the 0xC000-byte end.
  put_header(image, 0x7FC0, 0x77, false, 200);
  EXPECT_EQ(choose(image), 0x7FC0u);
}

// Rows that differ in one field show what decides: type 0x05 gives DSP-3 only with licensee 0xB2,
// type 0x14 becomes Super FX2 at 16 Mbit, and type 0x20 with map 0x80 reads as BS at 8 Mbit but
// Normal at 16.
TEST(CartridgeType, TypeAndMapBytes) {
  struct type_case {
    std::uint8_t type, map, licensee;
    std::uint32_t mbits;
    const char* text;
  };
  const std::vector<type_case> cases = {
      {0x03, 0x20, 0x01, 8, "DSP-1"},           {0x03, 0x30, 0x01, 8, "DSP-4"},
      {0x05, 0x21, 0x01, 8, "DSP-1 + Batt"},    {0x05, 0x20, 0x01, 8, "DSP-2 + Batt"},
      {0x05, 0x30, 0xB2, 8, "DSP-3 + Batt"},    {0x05, 0x30, 0x01, 8, "DSP-1 + Batt"},
      {0x13, 0x20, 0x01, 8, "Super FX (MC1)"},  {0x14, 0x20, 0x01, 8, "Super FX"},
      {0x14, 0x20, 0x01, 16, "Super FX2"},      {0x15, 0x20, 0x01, 8, "Super FX + Batt"},
      {0x15, 0x20, 0x01, 16, "Super FX2 + Batt"}, {0x1A, 0x20, 0x01, 16, "Super FX + Batt"},
      {0x25, 0x30, 0x01, 8, "OBC1 + Batt"},     {0x32, 0x23, 0x01, 8, "SA-1 + Batt"},
      {0x35, 0x23, 0x01, 8, "SA-1 + Batt"},     {0x34, 0x23, 0x01, 8, "SA-1"},
      {0x43, 0x32, 0x01, 8, "S-DD1"},           {0x45, 0x32, 0x01, 8, "S-DD1 + Batt"},
      {0x55, 0x35, 0x01, 8, "S-RTC + Batt"},    {0xE3, 0x20, 0x01, 8, "Gameboy"},
      {0xF3, 0x20, 0x01, 8, "C4"},              {0xF5, 0x30, 0x01, 8, "Seta 18"},
      {0xF5, 0x3A, 0x01, 8, "SPC7110 + Batt"},  {0xF6, 0x30, 0x01, 8, "DSP Seta"},
      {0xF9, 0x3A, 0x01, 8, "SPC7110 + RTC + Batt"},
      {0x20, 0x80, 0x33, 8, "BS"},              {0xFF, 0x00, 0xFF, 8, "BS"},
      {0xC0, 0x80, 0x33, 8, "BS"},              {0xD0, 0x80, 0x33, 8, "Normal"},
      {0x20, 0x80, 0x33, 16, "Normal"},         {0x20, 0x81, 0x33, 8, "Normal"},
      {0x02, 0x20, 0x01, 8, "Normal + Batt"},   {0x00, 0x20, 0x01, 8, "Normal"},
  };
  for (const auto& c : cases) {
    bytes image(0x8000, 0);
    image[0x7FD5] = c.map;
    image[0x7FD6] = c.type;
    image[0x7FDA] = c.licensee;
    // The ROM size byte is 0xFF only for the type 0xFF row; every other row uses 0x0A.
    image[0x7FD7] = c.type == 0xFF ? 0xFF : 0x0A;
    // rom_format_code is set to 5 before each call and must still be 5 after it, so these types
    // leave it alone; only the add-on and Sufami Turbo cases below change it, to 8 and 7.
    rom_format_code = 5;
    EXPECT_STREQ(cartridge_type_text(image.data(), 0x8000, 0x7FC0, c.mbits), c.text)
        << std::hex << int(c.type) << " " << int(c.map);
    // The same text is also left in the global rom_chip_text.
    EXPECT_STREQ(rom_chip_text, c.text);
    EXPECT_EQ(rom_format_code, 5);
  }
  // Type byte 0 with map 0x80 and licensee 0x33 at 4 Mbit is reported as the BS add-on.
  bytes addon(0x8000, 0);
  addon[0x7FD5] = 0x80;
  addon[0x7FDA] = 0x33;
  EXPECT_STREQ(cartridge_type_text(addon.data(), 0x8000, 0x7FC0, 4), "BS Add-on cart");
  EXPECT_EQ(rom_format_code, 8);
  bytes sufami(0x8000, 0);
  // These 14 bytes sit at the start of the image, not in the header, and alone mark a Sufami Turbo
  // image.
  std::memcpy(sufami.data(), "BANDAI SFC-ADX", 14);
  EXPECT_STREQ(cartridge_type_text(sufami.data(), 0x8000, 0x7FC0, 4), "Sufami Turbo");
  EXPECT_EQ(rom_format_code, 7);
}

struct checksum_run {
  std::uint16_t checksum;
  std::uint32_t crc;
};

// The BS test below shows the image unchanged after this helper: restore_bs_bytes writes back,
// from saved, the two header bytes compute_checksum treats as replaced.
checksum_run run_checksum(bytes& image, const char* chip, std::uint32_t header_offset = 0x7FC0) {
  checksum_run r{0, 0};
  bs_saved_bytes saved;
  r.checksum = compute_checksum(image.data(), static_cast<std::uint32_t>(image.size()), header_offset, chip, r.crc, saved);
  restore_bs_bytes(image.data(), static_cast<std::uint32_t>(image.size()), header_offset, saved);
  return r;
}

TEST(ComputeChecksum, MirrorRuleForOddSizes) {
  struct size_case {
    std::uint32_t size, first, rest, times;
  };
  // For a size that is no power of two the expected sum counts the largest power-of-two part once
  // and repeats the rest until it fills that size again: 10 Mbit is 1 MB plus 256 KB counted 4
  // times, making 2 MB.
  const std::vector<size_case> cases = {
      {24 * 0x20000, 0x200000, 0x100000, 2},  // 24 Mbit: 2 MB + 2 x 1 MB
      {20 * 0x20000, 0x200000, 0x080000, 4},  // 20 Mbit: 2 MB + 4 x 512 KB
      {10 * 0x20000, 0x100000, 0x040000, 4},  // 10 Mbit: 1 MB + 4 x 256 KB
      {12 * 0x20000, 0x100000, 0x080000, 2},
  };
  for (const auto& c : cases) {
    bytes image = vexl_test::random_bytes(c.size, c.size);
    const auto r = run_checksum(image, "Normal");
    EXPECT_EQ(r.checksum, (sum_of(image, 0, c.first) + c.times * sum_of(image, c.first, c.rest)) & 0xFFFF) << c.size;
    // The CRC covers each file byte exactly once, not the repeated pieces.
    EXPECT_EQ(r.crc, zlib_crc(image.data(), image.size())) << "the CRC runs on across the pieces";
  }
  // A three-piece image: 1 MB + 512 KB + 256 KB, the last 256 KB counted
  // twice to fill the second megabyte.
  bytes image = vexl_test::random_bytes(0x1C0000, 4);
  const auto r = run_checksum(image, "Normal");
  EXPECT_EQ(r.checksum, (sum_of(image, 0, 0x100000) + sum_of(image, 0x100000, 0x80000) +
                        2 * sum_of(image, 0x180000, 0x40000)) & 0xFFFF);
  EXPECT_EQ(r.crc, zlib_crc(image.data(), image.size()));
}

// A 24 Mbit SPC7110 image gets its plain sum doubled, not the 2 MB + 2 x 1 MB rule, while the 16
// Mbit RTC variant is summed once.
TEST(ComputeChecksum, Spc7110DoublesAt24Mbit) {
  bytes image = vexl_test::random_bytes(0x300000, 5);
  EXPECT_EQ(run_checksum(image, "SPC7110 + Batt").checksum, (2 * sum_of(image, 0, image.size())) & 0xFFFF);
  bytes other = vexl_test::random_bytes(0x200000, 6);
  EXPECT_EQ(run_checksum(other, "SPC7110 + RTC + Batt").checksum, sum_of(other, 0, other.size()) & 0xFFFF);
}

TEST(ComputeChecksum, PlainSumWhenNotWholeBanks) {
  // 0x8100 is 32 KB plus 256 bytes; no mirror rule applies and each byte counts once.
  bytes image = vexl_test::random_bytes(0x8100, 7);
  const auto r = run_checksum(image, "Normal");
  EXPECT_EQ(r.checksum, sum_of(image, 0, image.size()) & 0xFFFF);
  EXPECT_EQ(r.crc, zlib_crc(image.data(), image.size()));
}

// A headerless file up to 511 bytes longer than the largest ROM still fits
// the buffer: its CRC-32 and its sum are those of every byte.
TEST(ComputeChecksum, ImageJustLongerThanTheLargestRomIsSummedWhole) {
  // Both sizes stay within 511 bytes over the limit; each chip gets a fresh copy so nothing one
  // run changes reaches the next.
  for (std::uint32_t size : {max_rom_size + 1, max_rom_size + 0x1FF}) {
    const bytes image = vexl_test::random_bytes(size, 8);
    for (const char* chip : {"Normal", "SPC7110 + Batt"}) {
      bytes copy = image;
      const auto r = run_checksum(copy, chip);
      EXPECT_EQ(r.checksum, sum_of(image, 0, image.size()) & 0xFFFF) << size << chip;
      EXPECT_EQ(r.crc, zlib_crc(image.data(), image.size())) << size << chip;
    }
  }
}

// With type 0x20 and size byte 0x0A, the BS CRC is taken as if those bytes were 0x42 and 0x00, and
// the sum omits the 48 bytes 0x7FB0..0x7FDF; both replaced bytes lie inside that span, so they do
// not change the sum.
TEST(ComputeChecksum, BsCartsSkipTheirHeaderAndHashWithReplacedBytes) {
  bytes image = vexl_test::random_bytes(0x100000, 9);
  image[0x7FD6] = 0x20;
  image[0x7FD7] = 0x0A;
  const bytes before = image;
  const auto r = run_checksum(image, "BS");
  EXPECT_TRUE(image == before) << "the two bytes are put back";
  bytes replaced = before;
  replaced[0x7FD6] = 0x42;
  replaced[0x7FD7] = 0x00;
  EXPECT_EQ(r.crc, zlib_crc(replaced.data(), replaced.size()));
  EXPECT_EQ(r.checksum, (sum_of(replaced, 0, replaced.size()) - sum_of(replaced, 0x7FB0, 48)) & 0xFFFF);

  // The add-on omits the same 48 bytes but hashes the bytes as they stand.
  const auto addon = run_checksum(image, "BS Add-on cart");
  EXPECT_EQ(addon.crc, zlib_crc(before.data(), before.size()));
  EXPECT_EQ(addon.checksum, (sum_of(before, 0, before.size()) - sum_of(before, 0x7FB0, 48)) & 0xFFFF);
}

TEST(ComputeChecksum, ZeroLengthImage) {
  // An empty vector: both the checksum and the CRC must come out 0.
  bytes none;
  const auto r = run_checksum(none, "Normal");
  EXPECT_EQ(r.checksum, 0);
  EXPECT_EQ(r.crc, 0u);
}

TEST(HeaderFields, InternalNameModes) {
  bytes image(0x8000, 0);
  std::memcpy(image.data() + 0x7FC0, "ABC", 3);
  image[0x7FC3] = 0xB1;
  image[0x7FC4] = 0x7F;
  image[0x7FC0 + 0x19] = 0;  // Japan
  // The 21-byte name with no option set: 0xB1, 0x7F and the 16 trailing zeros each print as '_',
  // giving 21 characters.
  EXPECT_EQ(std::string(internal_name_text(image.data(), 0x8000, 0x7FC0, "Normal")), "ABC__" + std::string(16, '_'));
  // options is a global; each flag set here is cleared again before the test ends.
  options.sjis = 1;
  EXPECT_EQ(std::string(internal_name_text(image.data(), 0x8000, 0x7FC0, "Normal")).substr(0, 5), "ABC\xB1_");
  options.utf8 = 1;
  EXPECT_EQ(std::string(internal_name_text(image.data(), 0x8000, 0x7FC0, "Normal")).substr(0, 5), "ABC\xB1_")
      << "Shift JIS wins when both are given";
  options.sjis = 0;
  // With UTF-8 alone, 0xB1 becomes the three bytes EF BD B1; this Japanese mode applies to country
  // 0 or a BS chip, not to country 1 with a normal chip.
  EXPECT_EQ(std::string(internal_name_text(image.data(), 0x8000, 0x7FC0, "Normal")).substr(0, 7),
            "ABC\xEF\xBD\xB1_");
  image[0x7FC0 + 0x19] = 1;  // USA: no Japanese mode
  EXPECT_EQ(std::string(internal_name_text(image.data(), 0x8000, 0x7FC0, "Normal")).substr(0, 5), "ABC__");
  EXPECT_EQ(std::string(internal_name_text(image.data(), 0x8000, 0x7FC0, "BS")).substr(0, 7), "ABC\xEF\xBD\xB1_");
  options.utf8 = 0;
  // All 21 bytes of 0xDF in UTF-8 take 63 bytes and the terminator.
  std::memset(image.data() + 0x7FC0, 0xDF, 21);
  options.utf8 = 1;
  // Each 0xDF widens to three bytes, 21 x 3 = 63, so the returned buffer must hold 64.
  EXPECT_EQ(std::strlen(internal_name_text(image.data(), 0x8000, 0x7FC0, "BS")), 63u);
  options.utf8 = 0;
}

TEST(HeaderFields, RevisionTexts) {
  const std::vector<std::pair<int, const char*>> cases = {
      {0x00, "1.0"}, {0x01, "1.1"}, {0x10, "2.0"}, {0x0A, "1.0"}, {0xA0, "1.0"}, {0x79, "8.9"}, {0x95, "10.5"}};
  for (auto [revision, text] : cases) EXPECT_STREQ(revision_text_of(static_cast<std::uint8_t>(revision)), text);
}

TEST(HeaderFields, ChecksumTexts) {
  // With the flag false the text starts "Corrupt" and says Good or Bad with only the first value;
  // with it true a mismatch prints both in four hex digits, 0x00AB keeping its zeros.
  EXPECT_EQ(checksum_text(0x1234, 0x1234, true), "Good 0x1234");
  EXPECT_EQ(checksum_text(0x1234, 0x1234, false), "Corrupt, Good 0x1234");
  EXPECT_EQ(checksum_text(0x1234, 0xABCD, false), "Corrupt, Bad 0x1234");
  EXPECT_EQ(checksum_text(0x00AB, 0xABCD, true), "Bad 0x00AB != 0xABCD");
}

TEST(HeaderFields, SizeBankVideoCountrySpeed) {
  // With 0 megabits the size is shown from bytes: 0x8000 bytes is 256 Kbit.
  EXPECT_EQ(rom_size_text(0x8000, 0), "256 Kb");
  EXPECT_EQ(rom_size_text(0x300000, 24), "24 Mb");
  EXPECT_STREQ(bank_text(0x7FC0), "Lo");
  EXPECT_STREQ(bank_text(0xFFC0), "Hi");
  EXPECT_STREQ(bank_text(0x40FFC0), "Extended Hi");

  bytes image(0x8000, 0);
  const std::vector<std::pair<int, const char*>> countries = {
      {0, "Japan"}, {1, "USA"}, {2, "Euro/Asia/Oceania"}, {9, "Germ/Aust/Switz"}, {11, "Honk Kong/China"},
      {13, "South Korea"}, {14, "Unknown"}, {255, "Unknown"}};
  for (auto [c, text] : countries) {
    image[0x7FD9] = static_cast<unsigned char>(c);
    EXPECT_STREQ(country_text(image.data(), 0x8000, 0x7FC0, "Normal"), text);
    // PAL for country codes 2 through 12, NTSC otherwise, including the unknown codes 14 and 255.
    EXPECT_STREQ(video_text(image.data(), 0x8000, 0x7FC0, "Normal"), c >= 2 && c <= 12 ? "PAL" : "NTSC");
  }
  // BS chip texts report Japan and NTSC whatever the country byte holds.
  image[0x7FD9] = 2;
  EXPECT_STREQ(country_text(image.data(), 0x8000, 0x7FC0, "BS Add-on cart"), "Japan");
  EXPECT_STREQ(video_text(image.data(), 0x8000, 0x7FC0, "BS"), "NTSC");

  // Map 0x30 makes a normal cart FastROM; BS carts read byte 0x18 instead, FastROM when it is
  // 0x10.
  image[0x7FD5] = 0x30;
  image[0x7FD8] = 0x00;
  EXPECT_STREQ(rom_speed_text(image.data(), 0x8000, 0x7FC0, "Normal"), "120ns (FastROM)");
  EXPECT_STREQ(rom_speed_text(image.data(), 0x8000, 0x7FC0, "BS"), "200ns (SlowROM)") << "BS carts read byte 0x18";
  image[0x7FD8] = 0x10;
  EXPECT_STREQ(rom_speed_text(image.data(), 0x8000, 0x7FC0, "BS"), "120ns (FastROM)");
}

TEST(HeaderFields, CompanyFromOldAndExtendedCodes) {
  bytes image(0x8000, 0);
  image[0x7FDA] = 0x01;
  EXPECT_STREQ(company_text(image.data(), 0x8000, 0x7FC0), "Nintendo");
  // Licensee 0x33 switches the maker to the two characters at 0x7FB0, here "08".
  image[0x7FDA] = 0x33;
  image[0x7FB0] = '0';
  image[0x7FB1] = '8';
  EXPECT_STREQ(company_text(image.data(), 0x8000, 0x7FC0), "Capcom");
  // A header beyond a short image reads as zeros: maker code 0x00.
  EXPECT_STREQ(company_text(image.data(), 0x100, 0x7FC0), "Unlicensed");
}

TEST(HeaderFields, SramAndGameCode) {
  bytes image(0x8000, 0);
  // The SRAM byte n gives 8 x 2^n Kbit, so 3 gives 64; zero, or a plain BS chip, gives 0.
  image[0x7FD8] = 3;
  EXPECT_EQ(sram_kbit(image.data(), 0x8000, 0x7FC0, "Normal + Batt"), 64u);
  image[0x7FD8] = 0;
  EXPECT_EQ(sram_kbit(image.data(), 0x8000, 0x7FC0, "Normal"), 0u);
  image[0x7FD8] = 3;
  EXPECT_EQ(sram_kbit(image.data(), 0x8000, 0x7FC0, "BS"), 0u);
  // Super FX2 gives 256 Kbit whatever byte 0x18 says; Super FX + Batt with licensee 0x33 reads
  // 0x7FBD instead, 8 x 2^5 = 256.
  EXPECT_EQ(sram_kbit(image.data(), 0x8000, 0x7FC0, "Super FX2"), 256u);
  image[0x7FDA] = 0x33;
  image[0x7FBD] = 5;
  EXPECT_EQ(sram_kbit(image.data(), 0x8000, 0x7FC0, "Super FX + Batt"), 256u);
  image[0x7FD8] = 0x1D;  // 8 x 2^29 kept to 32 bits
  EXPECT_EQ(sram_kbit(image.data(), 0x8000, 0x7FC0, "Normal"), 0u);

  // The game code is the 4 bytes at 0x7FB2 when the licensee is 0x33; a nonzero byte after them,
  // or another licensee, yields an empty text.
  EXPECT_STREQ(game_code_text(image.data(), 0x8000, 0x7FC0), "\0\0\0\0");
  std::memcpy(image.data() + 0x7FB2, "AXYE", 4);
  EXPECT_STREQ(game_code_text(image.data(), 0x8000, 0x7FC0), "AXYE");
  image[0x7FB6] = 1;
  EXPECT_STREQ(game_code_text(image.data(), 0x8000, 0x7FC0), "");
  image[0x7FB6] = 0;
  image[0x7FDA] = 0x01;
  EXPECT_STREQ(game_code_text(image.data(), 0x8000, 0x7FC0), "");
}

}  // namespace
