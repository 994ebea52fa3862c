// The compare tool in-process: what it leaves behind for a later batch, the
// repair of interleaved files before comparing, and sizes that are not whole
// banks or are too small to hold anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"
#include "tests/support/temp_dir.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/rom_compare.h"
#include "vexl/analysis/rom_compare_image.h"
#include "vexl/files/load_buffer.h"

namespace {

using vexl_test::bytes;
using vexl_test::copier_kind;
using vexl_test::rom_layout;
using vexl_test::synthetic_rom;

// One megabit in bytes (0x20000); image sizes below are written as counts of it, so 48 * mbit is
// 0x600000.
constexpr std::uint32_t mbit = 0x20000;

// Holds both the tool's return code and the text it wrote, so a test can check either one.
struct compare_run {
  int result;
  std::string out;
};

// Runs compare_and_print_fix in-process with its output collected in a string stream; normalise
// and code are passed through unchanged.
compare_run compare(const std::string& bad, const std::string& good, bool normalise, bool code) {
  std::ostringstream out;
  const int result = compare_and_print_fix(bad, good, normalise, code, out);
  return {result, out.str()};
}

// Describes a synthetic image of mbits megabits. For example, mbits 2 gives a size of 0x40000. The
// type defaults to 0x02, and the map of -1 is stored as given.
synthetic_rom rom(rom_layout layout, std::uint32_t mbits, std::uint32_t seed, std::uint8_t type = 0x02,
                  int map = -1) {
  synthetic_rom r;
  r.layout = layout;
  r.size = mbits * mbit;
  r.seed = seed;
  r.type = type;
  r.map = map;
  return r;
}

// Rejects every size with copy_target_failed. It is installed as size_check only so the test can
// tell whether the tool put the previous checker back.
file_errors refuse_everything(std::uint32_t) { return file_errors::copy_target_failed; }

// Whichever way the tool returns (a finished compare, a missing bad file or a missing good file),
// load_buffer, size_check and interleave_kind must read afterwards what they read before the call.
TEST(CompareTool, PutsTheLoaderStateBackOnEveryWayOut) {
  vexl_test::temp_dir dir;
  const bytes image = vexl_test::build_image(rom(rom_layout::lorom, 2, 1));
  vexl_test::write_file(dir.file("a.sfc"), image);
  // An image laid out the way the repair recognises, so that it runs and
  // writes interleave_kind.
  vexl_test::write_file(dir.file("b.sfc"), vexl_test::interleaved(image, 1));

  // Only the address and size of this array are compared afterwards; its contents are never read.
  unsigned char sentinel[4];
  const struct {
    const char* what;
    std::string bad, good;
    int result;
  } cases[] = {
      {"compared", dir.file("a.sfc"), dir.file("b.sfc"), 0},
      {"bad file missing", dir.file("none.sfc"), dir.file("b.sfc"), 1},
      {"good file missing", dir.file("a.sfc"), dir.file("none.sfc"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All three globals are set again before each case, so a value left over from one case cannot
    // hide a failure in the next.
    load_buffer = {sentinel, sizeof sentinel};
    size_check = refuse_everything;
    // b.sfc makes the repair set interleave_kind, so reading 42 afterwards shows the tool restored
    // it rather than just never touching it.
    interleave_kind = 42;
    EXPECT_EQ(compare(c.bad, c.good, true, false).result, c.result);
    EXPECT_EQ(load_buffer.data, sentinel);
    EXPECT_EQ(load_buffer.capacity, sizeof sentinel);
    EXPECT_EQ(size_check, refuse_everything);
    EXPECT_EQ(interleave_kind, 42u);
  }
  // These are process-wide globals, so the defaults are put back for the tests that run later.
  load_buffer = {};
  size_check = default_size_check;
  interleave_kind = 0;
}

TEST(CompareTool, InterleavedAndHeaderedFilesCompareEqualToTheImageInOrder) {
  const struct {
    const char* what;
    synthetic_rom rom;
    unsigned interleave;
    copier_kind copier;
  } cases[] = {
      {"Game Doctor LoROM 8 Mbit", rom(rom_layout::lorom, 8, 11), 1, copier_kind::gd3},
      {"UFO HiROM 16 Mbit", rom(rom_layout::hirom, 16, 13), 1, copier_kind::ufo},
      {"Game Doctor 24 LoROM", rom(rom_layout::lorom, 24, 16), 2, copier_kind::none},
      {"GD deinterleaved SA-1", rom(rom_layout::lorom, 16, 18, 0x35, 0x23), 3, copier_kind::swc},
      {"swapped ExHiROM 48 Mbit", rom(rom_layout::exhirom, 48, 22), 5, copier_kind::none},
      {"EHi interleave and swap 40 Mbit", rom(rom_layout::exhirom, 40, 25), 7, copier_kind::swc},
  };
  vexl_test::temp_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bytes image = vexl_test::build_image(c.rom);
    // The image is interleaved first and the copier header is added after, so the header sits in
    // front of the reordered bytes.
    const bytes stored = vexl_test::with_copier_header(vexl_test::interleaved(image, c.interleave), c.copier);
    // If the stored file equalled the image, "no differences" would prove nothing about the
    // repair.
    ASSERT_NE(stored, image);
    vexl_test::write_file(dir.file("bad.smc"), stored);
    vexl_test::write_file(dir.file("good.sfc"), image);
    // Either way round, and the good file alone is left in order.
    EXPECT_EQ(compare(dir.file("bad.smc"), dir.file("good.sfc"), true, false).out,
              "Comparing files " + dir.file("bad.smc") + " and " + dir.file("good.sfc") +
                  ":\nNo differences encountered\n");
    // Here the reordered file is passed as the good ROM and code output is on, so the good side
    // must be normalised too. The expected text starts with the code-output line instead of
    // "Comparing files".
    EXPECT_EQ(compare(dir.file("good.sfc"), dir.file("bad.smc"), true, true).out,
              "  //outputting code to convert bad ROM " + dir.file("good.sfc") + " to good ROM " +
                  dir.file("bad.smc") + "\nNo differences encountered\n");
  }
}

// size bytes: size mod 2048 bytes of copier header, then an image whose
// LoROM header says HiROM, which makes the repair move every whole megabit.
bytes movable_file(std::uint32_t size) {
  // The copier header is the remainder modulo 2048. For example, size 0x8200 gives 0x200 bytes of
  // 0xEE followed by a 0x8000-byte image.
  const std::uint32_t header = size % 2048;
  // Seeding with the size gives each file different content; map 0x21 is what the comment above
  // calls the HiROM claim.
  bytes image = vexl_test::build_image(rom(rom_layout::lorom, 1, size, 0x02, 0x21));
  // The image is cut short, or padded with 0x5A, to exactly size minus header. Sizes below one
  // megabit lose the tail of the built image.
  image.resize(size - header, 0x5A);
  image.insert(image.begin(), header, 0xEE);
  return image;
}

// A large file whose image has a valid HiROM-map header at one of the
// places that the half swap or the extended interleave look at.
bytes movable_large_file(std::uint32_t size, std::uint32_t header_at) {
  const std::uint32_t skip = size % 2048;
  // The random contents are seeded by the size; header_at is counted from the end of the copier
  // header, not from the start of the file.
  bytes data = vexl_test::random_bytes(size, size);
  unsigned char* h = data.data() + skip + header_at;
  // 0x15 is set to 0x21. The four bytes from 0x1C are set to FFFF and then 0000, a pair whose two
  // halves add to 0xFFFF.
  h[0x15] = 0x21;
  h[0x1C] = 0xFF;
  h[0x1D] = 0xFF;
  h[0x1E] = 0x00;
  h[0x1F] = 0x00;
  return data;
}

TEST(CompareTool, NormalisingStaysInsideImagesOfAnySize) {
  // Exact-size buffers, so that the sanitizer build sees any stray access.
  const std::uint32_t sizes[] = {0,        1,        511,      2047,     2048,          2049,
                                 0x8000,   0x8200,   0x107FF,  mbit - 1, mbit,          mbit + 0x7FF,
                                 3 * mbit + 0x4321,  24 * mbit + 0x7FF,  32 * mbit + 0x1FFFF};
  for (const std::uint32_t size : sizes) {
    SCOPED_TRACE(size);
    bytes data = movable_file(size);
    interleave_kind = 0;
    // The returned view points into data rather than into a copy, which is why the pointer
    // comparison on the next line can hold.
    const compare_image image = normalise_for_compare(data.data(), size);
    EXPECT_EQ(image.bytes, data.data() + size % 2048);
    EXPECT_EQ(image.size, size - size % 2048);
    // Only images of at least 0x8000 bytes are repaired, as kind 1. Smaller ones, including size
    // 0, leave interleave_kind at 0.
    EXPECT_EQ(interleave_kind, image.size >= 0x8000 ? 1u : 0u);
  }
  // A header at 0xFFC0 is expected to give kind 5 and one at 0x407FC0 kind 6. The exception is an
  // exact 80 Mbit file with a header at 0x407FC0, which is expected to stay at 0.
  const struct {
    std::uint32_t size, header_at, kind;
  } large[] = {
      {33 * mbit, 0xFFC0, 5},           {33 * mbit + 0x7FF, 0xFFC0, 5},   {40 * mbit + 0x1234, 0xFFC0, 5},
      {64 * mbit + 0x7FF, 0xFFC0, 5},   {80 * mbit + 0x10, 0xFFC0, 5},    {33 * mbit + 0x7FF, 0x407FC0, 6},
      {47 * mbit + 0x1FFFF, 0x407FC0, 6}, {64 * mbit + 0x7FF, 0x407FC0, 6}, {80 * mbit, 0x407FC0, 0},
  };
  for (const auto& c : large) {
    SCOPED_TRACE(c.size);
    bytes data = movable_large_file(c.size, c.header_at);
    interleave_kind = 0;
    const compare_image image = normalise_for_compare(data.data(), c.size);
    EXPECT_EQ(image.size, c.size - c.size % 2048);
    EXPECT_EQ(interleave_kind, c.kind);
  }
  // Cleared for later tests, since each loop case leaves its kind behind.
  interleave_kind = 0;
}

// A file of any refused size yields the file-error text. This holds in either argument position
// and with normalising on or off.
TEST(CompareTool, SizesTheRomRuleRefusesAreFileErrors) {
  vexl_test::temp_dir dir;
  const bytes good = vexl_test::build_image(rom(rom_layout::lorom, 2, 3));
  vexl_test::write_file(dir.file("good.sfc"), good);
  const std::string message = "A file error occured. Please check that the\nfilenames you entered are valid.\n";
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{2047}, std::size_t{0x7FFF},
                                 std::size_t{0x8100}, std::size_t{0x600201}}) {
    SCOPED_TRACE(size);
    vexl_test::write_file(dir.file("odd.bin"), bytes(size, 0xAB));
    // plain = true switches normalising off, so both paths of the tool see the refused size.
    for (const bool plain : {false, true}) {
      EXPECT_EQ(compare(dir.file("odd.bin"), dir.file("good.sfc"), !plain, false).out, message);
      // The return code is checked only for the code-output run; the other run is checked by its
      // text alone.
      const compare_run r = compare(dir.file("good.sfc"), dir.file("odd.bin"), !plain, true);
      EXPECT_EQ(r.result, 1);
      EXPECT_EQ(r.out, message);
    }
  }
}

// A 48 Mbit image with a copier header, compared against the plain image with only its last byte
// flipped, must report exactly one difference.
TEST(CompareTool, LargestAcceptedFilesCompare) {
  vexl_test::temp_dir dir;
  bytes image = vexl_test::build_image(rom(rom_layout::exhirom, 48, 5));
  vexl_test::write_file(dir.file("a.smc"), vexl_test::with_copier_header(image, copier_kind::swc));
  const unsigned char before = image.back();
  // XOR with 0xFF changes every bit, so the byte is guaranteed to differ from before.
  image.back() ^= 0xFF;
  vexl_test::write_file(dir.file("b.sfc"), image);
  char line[32];
  // The offset is the last image byte: 48 * 0x20000 - 1 = 0x5FFFFF. It is followed by the bad and
  // then the good byte, each as two hex digits.
  std::snprintf(line, sizeof line, "005FFFFF: %02X %02X\n", before, image.back());
  EXPECT_EQ(compare(dir.file("a.smc"), dir.file("b.sfc"), true, false).out,
            "Comparing files " + dir.file("a.smc") + " and " + dir.file("b.sfc") + ":\n" + line +
                "End of both files.\n");
}

}  // namespace
