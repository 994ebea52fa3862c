// The image analysis without digests (copier header, layout and interleave
// tests, type, checksum with CRC-32, field texts and the database lookup)
// over a 4 MB and an 8 MB image, beside one CRC-32 pass over the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/analysis_results.h"
#include "vexl/analysis/cartridge_type.h"
#include "vexl/analysis/copier_header.h"
#include "vexl/analysis/header_fields.h"
#include "vexl/analysis/interleave.h"
#include "vexl/analysis/internal_header.h"
#include "vexl/analysis/rom_checksum.h"
#include "vexl/analysis/rom_database.h"
#include "vexl/analysis/vexl_header.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/global_state.h"

namespace {

vexl_test::bytes& image_of(std::uint32_t mbits) {
  static vexl_test::bytes four, eight;
  vexl_test::bytes& image = mbits == 32 ? four : eight;
  if (image.empty()) {
    vexl_test::synthetic_rom rom;
    rom.layout = mbits == 32 ? vexl_test::rom_layout::hirom : vexl_test::rom_layout::exhirom;
    rom.size = mbits * 0x20000;
    image = vexl_test::with_copier_header(vexl_test::build_image(rom), vexl_test::copier_kind::swc);
  }
  return image;
}

void analysis_without_digests(benchmark::State& state) {
  max_rom_size = large_max_rom_size;
  auto& file = image_of(static_cast<std::uint32_t>(state.range(0)));
  const auto file_size = static_cast<std::uint32_t>(file.size());
  for (auto _ : state) {
    unsigned char* data = file.data();
    const copier_header_result copier = detect_copier_header(data, file_size);
    const char* kind = copier.header_kind_text;
    const bool block = copier.size > 0 && check_vexl_header(data, kind);
    unsigned char* image = data + copier.size;
    std::uint32_t size = file_size - copier.size, mbits = mbit_count_of(size);
    interleave_kind = 0;
    const std::uint32_t offset = choose_internal_header(image, size, mbits);
    const char* chip = cartridge_type_text(image, size, offset, mbits);
    if (block) restore_from_vexl_header(data, image, size, offset, chip);
    std::uint32_t crc = 0;
    bs_saved_bytes saved;
    const std::uint16_t sum = compute_checksum(image, size, offset, chip, crc, saved);
    restore_bs_bytes(image, size, offset, saved);
    benchmark::DoNotOptimize(db_find_crc(crc));
    const std::string line =
        checksum_text(sum, stored_checksum(image, size, offset), checksum_pair_valid(image, size, offset));
    benchmark::DoNotOptimize(internal_name_text(image, size, offset, chip));
    benchmark::DoNotOptimize(company_text(image, size, offset));
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * file_size);
}
BENCHMARK(analysis_without_digests)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void one_crc32_pass(benchmark::State& state) {
  auto& file = image_of(static_cast<std::uint32_t>(state.range(0)));
  const auto n = static_cast<std::uint32_t>(file.size() - 512);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_of(file.data() + 512, n, 0xFFFFFFFFu));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(one_crc32_pass)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void zlib_crc32_pass(benchmark::State& state) {
  auto& file = image_of(static_cast<std::uint32_t>(state.range(0)));
  const auto n = static_cast<uInt>(file.size() - 512);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, file.data() + 512, n));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(zlib_crc32_pass)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
