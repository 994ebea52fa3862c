// CRC-32 throughput of ours against zlib's crc32() over ROM-sized buffers.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "vexl/digest/crc32.h"
#include "vexl/digest/crc32_paths.h"
#include "vexl/driver/global_state.h"

namespace {

const std::vector<unsigned char>& buffer_of(std::size_t size) {
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> v(64u << 20);
    std::mt19937 gen(42);
    for (auto& b : v) b = static_cast<unsigned char>(gen());
    return v;
  }();
  (void)size;
  return data;
}

void bm_crc32_of(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const auto& data = buffer_of(size);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_of(data.data(), size, 0xFFFFFFFFu));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void bm_crc32_and_sum(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const auto& data = buffer_of(size);
  max_rom_size = 64u << 20;  // lift the ROM bound so the 64 MB case runs
  for (auto _ : state) {
    std::uint32_t crc = 0;
    benchmark::DoNotOptimize(crc32_and_sum(data.data(), size, crc));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// The slicing-by-8 fallback, for processors without carry-less multiply.
void bm_crc32_table_path(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto& data = buffer_of(size);
  for (auto _ : state) benchmark::DoNotOptimize(crc32_paths::table_register(data.data(), size, 0xFFFFFFFFu, nullptr));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void bm_zlib_crc32(benchmark::State& state) {
  const auto size = static_cast<uInt>(state.range(0));
  const auto& data = buffer_of(size);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data.data(), size));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

#define VEXL_SIZES Arg(1 << 20)->Arg(6 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond)
BENCHMARK(bm_crc32_of)->VEXL_SIZES;
BENCHMARK(bm_crc32_and_sum)->VEXL_SIZES;
BENCHMARK(bm_crc32_table_path)->VEXL_SIZES;
BENCHMARK(bm_zlib_crc32)->VEXL_SIZES;

}  // namespace

BENCHMARK_MAIN();
