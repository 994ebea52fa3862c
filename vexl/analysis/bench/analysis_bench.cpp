// The whole analysis road without digests (copier header, layout and
// interleave tests, type, checksum with CRC-32, database lookup and the
// report) over a 4 MB and an 8 MB image, beside one CRC-32 pass over the
// same bytes, ours and zlib's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

#include "tests/support/synthetic_rom.h"
#include "vexl/analysis/analyze_rom.h"
#include "vexl/digest/crc32.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/load_buffer.h"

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
  load_buffer = {file.data(), file_size};
  // The report is written, into a stream that drops it.
  std::ostream nowhere(nullptr);
  info_stream = message_stream = &nowhere;
  for (auto _ : state) {
    rom_file rom;
    rom.inner_name = "bench.swc";
    rom.size = file_size;
    rom.data = file.data();
    benchmark::DoNotOptimize(analyze_rom(rom));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * file_size);
}
BENCHMARK(analysis_without_digests)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void one_crc32_pass(benchmark::State& state) {
  auto& file = image_of(static_cast<std::uint32_t>(state.range(0)));
  const auto n = static_cast<std::uint32_t>(file.size() - 512);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_of(file.data() + 512, n));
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
