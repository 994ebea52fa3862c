/*
 * Checks the CRC-32 code against zlib's crc32. It covers the lookup table, crc32_of over many
 * lengths and starts and one large buffer, and both register paths in crc32_paths with and without
 * a running byte sum. It also checks crc32_and_sum with its length limits and continuation,
 * byte_sum, and crc32_forge. Inputs come from std::mt19937 with fixed seeds, so every run sees the
 * same bytes. The folding path test is skipped when the processor lacks carry-less multiply.
 */
#include "vexl/digest/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "vexl/digest/crc32_paths.h"
#include "vexl/driver/global_state.h"

namespace {

// Each byte is the low 8 bits of one generator output.
std::vector<unsigned char> random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(gen());
  return v;
}

// zlib started from 0 is the reference finished CRC.
std::uint32_t zlib_crc(const unsigned char* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(n)));
}

TEST(Crc32, TableIsTheReflectedIeeeTable) {
  EXPECT_EQ(crc32_table[0], 0u);
  EXPECT_EQ(crc32_table[1], 0x77073096u);
  EXPECT_EQ(crc32_table[255], 0x2D02EF8Du);
  bool seen[256] = {};
  // The top bytes of all 256 entries must be distinct.
  for (int i = 0; i < 256; ++i) {
    unsigned top = crc32_table[i] >> 24;
    EXPECT_FALSE(seen[top]) << "top byte repeats at " << i;
    seen[top] = true;
  }
}

TEST(Crc32, MatchesZlibOverManyLengthsAndAlignments) {
  auto data = random_bytes(4096 + 16, 1);
  for (std::size_t start : {0u, 1u, 3u, 7u})
    for (std::size_t n : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 4095u, 4096u})
      EXPECT_EQ(crc32_of(data.data() + start, static_cast<std::uint32_t>(n)),
                zlib_crc(data.data() + start, n))
          << "start " << start << " length " << n;
}

// Each way of running the register, with and without the byte sum, against
// zlib and a plain byte loop; lengths straddle the 64- and 16-byte blocks of
// the folding path and starts are unaligned.
void check_path(std::uint32_t (*run)(const unsigned char*, std::size_t, std::uint32_t, std::uint32_t*)) {
  auto data = random_bytes(20000, 11);
  for (std::size_t start : {0u, 1u, 5u, 15u})
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 191u,
                          255u, 256u, 1023u, 4097u, 19980u}) {
      const unsigned char* p = data.data() + start;
      // The path takes and returns the raw register, so starting from all ones and inverting the
      // result gives the finished CRC.
      EXPECT_EQ(~run(p, n, 0xFFFFFFFFu, nullptr), zlib_crc(p, n)) << "start " << start << " length " << n;
      std::uint32_t sum = 7;  // the path adds to what is there
      EXPECT_EQ(~run(p, n, 0xFFFFFFFFu, &sum), zlib_crc(p, n)) << "start " << start << " length " << n;
      std::uint32_t plain = 7;
      for (std::size_t i = 0; i < n; ++i) plain += p[i];
      EXPECT_EQ(sum, plain) << "start " << start << " length " << n;
    }
  // Continuing from a register that is not the start value.
  std::uint32_t head = ~crc32_paths::table_register(data.data(), 333, 0xFFFFFFFFu, nullptr);
  EXPECT_EQ(~run(data.data() + 333, 5000, ~head, nullptr), zlib_crc(data.data(), 5333));
}

// All-ones bytes push the byte sum's partial lanes to their largest values.
void check_sum_of_ones(std::uint32_t (*run)(const unsigned char*, std::size_t, std::uint32_t, std::uint32_t*)) {
  const std::vector<unsigned char> ones(70000, 0xFF);
  for (std::size_t n : {2047u, 2048u, 4096u, 8200u, 65536u, 70000u}) {
    std::uint32_t sum = 0;
    EXPECT_EQ(~run(ones.data(), n, 0xFFFFFFFFu, &sum), zlib_crc(ones.data(), n)) << "length " << n;
    // For n = 70000 the expected sum is 0xFF * 70000 = 17850000, which still fits in 32 bits.
    EXPECT_EQ(sum, 0xFFu * n) << "length " << n;
  }
}

TEST(Crc32Paths, TablePathMatchesZlib) {
  check_path(crc32_paths::table_register);
  check_sum_of_ones(crc32_paths::table_register);
}

TEST(Crc32Paths, FoldingPathMatchesZlib) {
  if (!crc32_paths::folding_available()) GTEST_SKIP() << "processor has no carry-less multiply";
  check_path(crc32_paths::folding_register);
  check_sum_of_ones(crc32_paths::folding_register);
}

TEST(Crc32, LargeBufferMatchesZlib) {
  auto data = random_bytes(6 * 1024 * 1024 + 3, 2);
  EXPECT_EQ(crc32_of(data.data(), static_cast<std::uint32_t>(data.size())),
            zlib_crc(data.data(), data.size()));
}

TEST(Crc32, ContinuesAFinishedCrc) {
  auto data = random_bytes(1000, 3);
  std::uint32_t a = crc32_of(data.data(), 377);
  EXPECT_EQ(crc32_of(data.data() + 377, 623, a), zlib_crc(data.data(), 1000));
  // An empty input gives a finished CRC of 0.
  EXPECT_EQ(crc32_of(data.data(), 0), 0u);
}

TEST(Crc32AndSum, OnePassGivesCrcAndSixteenBitSum) {
  auto data = random_bytes(100003, 4);
  // Starting from 0, crc32_and_sum stores the finished CRC back into crc.
  std::uint32_t crc = 0;
  std::uint16_t sum = crc32_and_sum(data.data(), static_cast<std::uint32_t>(data.size()), crc);
  EXPECT_EQ(crc, zlib_crc(data.data(), data.size()));
  // The returned sum is the low 16 bits of the full byte sum.
  EXPECT_EQ(sum, static_cast<std::uint16_t>(byte_sum(data.data(), static_cast<std::uint32_t>(data.size()))));
}

TEST(Crc32AndSum, TwoHalvesContinueTheCrc) {
  auto data = random_bytes(65536, 5);
  std::uint32_t crc = 0;
  crc32_and_sum(data.data(), 30001, crc);
  std::uint16_t second = crc32_and_sum(data.data() + 30001, 65536 - 30001, crc);
  EXPECT_EQ(crc, zlib_crc(data.data(), data.size()));
  EXPECT_EQ(second, static_cast<std::uint16_t>(byte_sum(data.data() + 30001, 65536 - 30001)));
}

TEST(Crc32AndSum, FirstPieceWithCrcAllOnesIsContinuedNotRestarted) {
  // Forge a first piece whose CRC-32 is exactly 0xFFFFFFFF.
  std::vector<unsigned char> first(64, 0x5A);
  // The forge overwrites the last four bytes so the 64-byte piece's CRC becomes all ones.
  crc32_forge(crc32_of(first.data(), 60), 0xFFFFFFFFu, &first[60]);
  ASSERT_EQ(crc32_of(first.data(), 64), 0xFFFFFFFFu);
  std::vector<unsigned char> whole = first;
  auto tail = random_bytes(100, 6);
  whole.insert(whole.end(), tail.begin(), tail.end());
  std::uint32_t crc = 0;
  crc32_and_sum(first.data(), 64, crc);
  // The second call must continue from this all-ones CRC, and the final compare shows whether it
  // did.
  ASSERT_EQ(crc, 0xFFFFFFFFu);
  crc32_and_sum(tail.data(), 100, crc);
  EXPECT_EQ(crc, zlib_crc(whole.data(), whole.size()));
}

TEST(Crc32AndSum, RefusesEmptyAndOversizedLengths) {
  std::vector<unsigned char> data(max_rom_size + 1, 1);
  std::uint32_t crc = 0x12345678u;
  // Both a zero length and a length above max_rom_size return 0 and leave crc as it was.
  EXPECT_EQ(crc32_and_sum(data.data(), 0, crc), 0);
  EXPECT_EQ(crc, 0x12345678u);
  EXPECT_EQ(crc32_and_sum(data.data(), max_rom_size + 1, crc), 0);
  EXPECT_EQ(crc, 0x12345678u);
  crc = 0;
  // Every byte is 1, so the byte sum equals max_rom_size and the returned value is its low 16
  // bits.
  EXPECT_EQ(crc32_and_sum(data.data(), max_rom_size, crc),
            static_cast<std::uint16_t>(max_rom_size));  // all ones: sum is the length
  EXPECT_EQ(crc, zlib_crc(data.data(), max_rom_size));
}

TEST(ByteSum, WrapsOnlyAtThirtyTwoBits) {
  std::vector<unsigned char> ff(65536, 0xFF);
  std::uint32_t crc = 0;
  // 65536 * 0xFF = 0xFF0000, whose low 16 bits are 0; byte_sum keeps all 32 bits.
  EXPECT_EQ(crc32_and_sum(ff.data(), 65536, crc), 0);
  EXPECT_EQ(byte_sum(ff.data(), 65536), 0xFF0000u);
  EXPECT_EQ(byte_sum(ff.data(), 0), 0u);
}

TEST(Crc32Forge, ReachesAnyWantedCrc) {
  std::vector<unsigned char> buf(32768, 0);
  // before is the CRC of the first 32764 zero bytes, and each forge rewrites only the last four
  // bytes.
  const std::uint32_t before = crc32_of(buf.data(), 32764);
  for (std::uint32_t key : {0x00000000u, 0xFFFFFFFFu, 0x8F42CAE7u, 0x133E1C5Bu, 0x12345678u}) {
    crc32_forge(before, key, &buf[32764]);
    EXPECT_EQ(zlib_crc(buf.data(), buf.size()), key);
  }
  std::mt19937 gen(7);
  for (int i = 0; i < 200; ++i) {
    std::uint32_t r = gen(), w = gen();
    unsigned char out[4];
    crc32_forge(r, w, out);
    // Four forged bytes, run from any register r, must reach the wanted value w.
    EXPECT_EQ(crc32_of(out, 4, r), w);
  }
}

TEST(Crc32Forge, FourZeroBytesWhenTheTargetIsWhereZerosLead) {
  std::uint32_t r = 0xDEADBEEFu;
  const unsigned char zeros[4] = {0, 0, 0, 0};
  std::uint32_t w = crc32_of(zeros, 4, r);
  unsigned char out[4];
  crc32_forge(r, w, out);
  // The test expects the forge to return the four zero bytes themselves.
  EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
}

}  // namespace
