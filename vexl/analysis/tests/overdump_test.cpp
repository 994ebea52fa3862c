// Excess measured at the end of synthetic images: mirrored copies, filler
// blocks, repeated banks, stray bytes past the unit, the declared size, and
// plain images of every standard size that must measure nothing. Each image
// is its own exactly sized allocation, so a read past it trips ASan.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/overdump.h"

namespace {

using vexl_test::bytes;
using vexl_test::rom_layout;

constexpr std::uint32_t KB = 1024;
constexpr std::uint32_t MB = 1024 * 1024;

bytes rom(rom_layout layout, std::uint32_t size, int size_byte = -1, std::uint32_t seed = 1) {
  vexl_test::synthetic_rom r;
  r.layout = layout;
  r.size = size;
  r.rom_size_byte = size_byte;
  r.seed = seed;
  return vexl_test::build_image(r);
}

bytes lorom(std::uint32_t size, int size_byte = -1) { return rom(rom_layout::lorom, size, size_byte); }

bytes repeated(const bytes& image, unsigned copies) {
  bytes out;
  for (unsigned i = 0; i < copies; ++i) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// Appends `length` bytes in 256-byte blocks, each of one value that changes
// from block to block.
bytes with_filler(bytes image, std::uint32_t length) {
  for (std::uint32_t block = 0; block < length / 256; ++block)
    image.insert(image.end(), 256, static_cast<unsigned char>(block * 37 + 5));
  return image;
}

// Appends `length` bytes that repeat, block by block, the `block` bytes at
// the current end.
bytes with_repeated_block(bytes image, std::uint32_t length, std::uint32_t block) {
  const bytes last(image.end() - block, image.end());
  for (std::uint32_t i = 0; i < length / block; ++i) image.insert(image.end(), last.begin(), last.end());
  return image;
}

bytes with_random(bytes image, std::uint32_t length, std::uint32_t seed = 99) {
  const bytes tail = vexl_test::random_bytes(length, seed);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

std::uint32_t header_of(rom_layout layout) { return vexl_test::header_offset_of(layout); }

std::uint32_t excess_of(const bytes& image, std::uint32_t header_offset) {
  // A copy of exactly the image's length, so nothing beyond it is readable.
  std::vector<unsigned char> exact(image);
  exact.shrink_to_fit();
  return detect_overdump(exact.data(), static_cast<std::uint32_t>(exact.size()), header_offset);
}

struct overdump_case {
  const char* name;
  std::function<bytes()> make;
  rom_layout layout;
  std::uint32_t excess;
};

TEST(DetectOverdump, MeasuresTheExcessOfEachKind) {
  const overdump_case cases[] = {
      {"two copies of 1 MB", [] { return repeated(lorom(MB, 0x0A), 2); }, rom_layout::lorom, MB},
      {"four copies of 1 MB", [] { return repeated(lorom(MB, 0x0A), 4); }, rom_layout::lorom, 3 * MB},
      {"two copies of 768 KB, not a power of two",
       [] { return repeated(lorom(768 * KB, 0x0A), 2); }, rom_layout::lorom, 768 * KB},
      {"HiROM, eight copies of 512 KB", [] { return repeated(rom(rom_layout::hirom, 512 * KB, 0x09), 8); },
       rom_layout::hirom, 7 * 512 * KB},
      {"4 MB whose last MB is filler blocks", [] { return with_filler(lorom(3 * MB, 0x0C), MB); },
       rom_layout::lorom, MB},
      {"2 MB whose last 512 KB repeat the 32 KB before them",
       [] { return with_repeated_block(lorom(3 * MB / 2, 0x0B), 512 * KB, 32 * KB); }, rom_layout::lorom,
       512 * KB},
      {"HiROM 2 MB whose last 512 KB repeat the 64 KB before them",
       [] { return with_repeated_block(rom(rom_layout::hirom, 3 * MB / 2, 0x0B), 512 * KB, 64 * KB); },
       rom_layout::hirom, 512 * KB},
      {"1.5 MB whose last 256 KB are filler", [] { return with_filler(lorom(5 * MB / 4, 0x0B), 256 * KB); },
       rom_layout::lorom, 256 * KB},
      {"two copies and 2 MB of filler: the declared size ends the cut",
       [] { return with_filler(repeated(lorom(MB, 0x0A), 2), 2 * MB); }, rom_layout::lorom, 3 * MB},
      {"3.5 MB: the top 512 KB untested", [] { return lorom(7 * MB / 2, 0x0C); }, rom_layout::lorom, 512 * KB},
      {"1.25 MB declaring 1 MB", [] { return lorom(5 * MB / 4, 0x0A); }, rom_layout::lorom, 256 * KB},
      {"LoROM of 0x8100 bytes", [] { return with_random(lorom(0x8000, 0x05), 0x100); }, rom_layout::lorom,
       0x100},
      {"LoROM 1 MB + 32 KB: a whole unit", [] { return with_random(lorom(MB, 0x0B), 32 * KB); },
       rom_layout::lorom, 0},
      {"HiROM 1 MB + 32 KB: half a unit", [] { return with_random(rom(rom_layout::hirom, MB, 0x0B), 32 * KB); },
       rom_layout::hirom, 32 * KB},
      {"odd size: 1 MB + 1000 bytes", [] { return with_random(lorom(MB, 0x0B), 1000); }, rom_layout::lorom,
       1000},
      {"ExHiROM 6 MB whose last MB is filler",
       [] { return with_filler(rom(rom_layout::exhirom, 5 * MB, 0x0D), MB); }, rom_layout::exhirom, MB},
      {"64 KB LoROM whose last 16 KB are filler", [] { return with_filler(lorom(48 * KB, 0x06), 16 * KB); },
       rom_layout::lorom, 16 * KB},
  };
  for (const auto& c : cases) {
    const bytes image = c.make();
    EXPECT_EQ(excess_of(image, header_of(c.layout)), c.excess) << c.name;
  }
}

TEST(DetectOverdump, PlainImagesOfEveryStandardSizeAreNotOverdumps) {
  const std::uint32_t sizes[] = {32 * KB,  64 * KB,      96 * KB, 128 * KB, 256 * KB,   384 * KB,
                                 512 * KB, 768 * KB,     MB,      5 * MB / 4, 3 * MB / 2, 2 * MB,
                                 5 * MB / 2, 3 * MB,     4 * MB,  5 * MB,     6 * MB,     8 * MB};
  for (const rom_layout layout : {rom_layout::lorom, rom_layout::hirom, rom_layout::exhirom}) {
    for (const std::uint32_t size : sizes) {
      if (size < header_of(layout) + 0x20) continue;
      if (layout == rom_layout::hirom && size % (64 * KB) != 0) continue;  // not a HiROM size
      const bytes image = rom(layout, size, -1, size / KB);
      EXPECT_EQ(excess_of(image, header_of(layout)), 0u)
          << "layout " << static_cast<int>(layout) << ", " << size << " bytes";
    }
  }
}

TEST(DetectOverdump, UnitTheLayoutGivesDecidesTheBlockTests) {
  // The last 512 KB repeat the 64 KB before them but not the 32 KB: only
  // the 64 KB unit tests blocks of 64 KB.
  bytes image = with_repeated_block(lorom(3 * MB / 2, 0x0B), 512 * KB, 64 * KB);
  image[0xFFC0 + 0x17] = 0x0B;  // both candidate headers declare 2 MB
  EXPECT_EQ(excess_of(image, header_of(rom_layout::hirom)), 512 * KB);
  EXPECT_EQ(excess_of(image, header_of(rom_layout::lorom)), 0u);
}

TEST(DetectOverdump, NothingAtOrBelowOneUnit) {
  EXPECT_EQ(excess_of(lorom(32 * KB), 0x7FC0), 0u);
  EXPECT_EQ(excess_of(bytes(64 * KB, 0xFF), 0xFFC0), 0u) << "one HiROM unit of filler";
  EXPECT_EQ(excess_of(bytes(100, 0), 0x7FC0), 0u);
  EXPECT_EQ(excess_of(bytes(), 0x7FC0), 0u);
}

TEST(DetectOverdump, TheBankHoldingTheHeaderIsNeverCutIntoPieces) {
  // 0x8100 bytes: the remainder goes, and what is left is one bank. Its
  // upper quarter equals the quarter below it, but that is the cartridge's
  // own bank, header included.
  bytes image = with_random(lorom(0x8000, 0x05), 0x100);
  std::memcpy(&image[0x4000], &image[0x6000], 0x2000);
  EXPECT_EQ(excess_of(image, 0x7FC0), 0x100u);

  bytes filled(0x10000 + 0x800, 0xFF);  // a blank HiROM unit and a stray 2 KB
  EXPECT_EQ(excess_of(filled, 0xFFC0), 0x800u);
}

TEST(DetectOverdump, DeclaredSizeIsHonouredOnlyWhenItHoldsTheHeader) {
  // A declared 32 KB still holds a LoROM header; 16 KB would not.
  EXPECT_EQ(excess_of(lorom(MB, 0x05), 0x7FC0), MB - 32 * KB);
  EXPECT_EQ(excess_of(lorom(MB, 0x04), 0x7FC0), 0u);
  EXPECT_EQ(excess_of(lorom(MB, 0x01), 0x7FC0), 0u);
  // HiROM needs 64 KB, ExHiROM more than 4 MB.
  EXPECT_EQ(excess_of(rom(rom_layout::hirom, MB, 0x06), 0xFFC0), MB - 64 * KB);
  EXPECT_EQ(excess_of(rom(rom_layout::hirom, MB, 0x05), 0xFFC0), 0u);
  EXPECT_EQ(excess_of(rom(rom_layout::exhirom, 6 * MB, 0x0C), 0x40FFC0), 0u);
  // 22 and above declare nothing a 32-bit size can hold.
  EXPECT_EQ(excess_of(lorom(MB, 22), 0x7FC0), 0u);
  EXPECT_EQ(excess_of(lorom(MB, 0xFF), 0x7FC0), 0u);
  EXPECT_EQ(excess_of(lorom(MB, 0x00), 0x7FC0), 0u);
}

TEST(DetectOverdump, ShortQuarterIsComparedOnlyWithinTheImage) {
  // 64 KB LoROM: the last quarter is 16 KB, shorter than a 32 KB block. It
  // repeats the first half of the 32 KB before it, which counts for
  // nothing; the allocation ends where the image ends.
  bytes image = lorom(64 * KB, 0x06);
  std::memcpy(&image[48 * KB], &image[16 * KB], 16 * KB);
  EXPECT_EQ(excess_of(image, 0x7FC0), 0u);
  // 128 KB HiROM: a 32 KB quarter, shorter than a 64 KB block.
  bytes hirom = rom(rom_layout::hirom, 128 * KB, 0x07);
  std::memcpy(&hirom[96 * KB], &hirom[32 * KB], 32 * KB);
  EXPECT_EQ(excess_of(hirom, 0xFFC0), 0u);
}

}  // namespace
