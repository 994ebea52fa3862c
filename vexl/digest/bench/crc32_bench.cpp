// CRC-32 of ours, by each path, against zlib's crc32() on the same buffers in
// the same run: random data of ROM sizes and the shared homebrew images.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vexl/digest/bench/bench_support.h"
#include "vexl/digest/crc32_paths.h"

namespace {

using data_set = const std::vector<unsigned char>& (*)();

// The buffer is fetched inside the benchmark body, so a random set is only built when a benchmark
// using it actually runs. Bytes per second is derived from iterations times buffer size. The
// checksum goes through DoNotOptimize so the call cannot be dropped.
template <typename Run>
void register_case(const std::string& name, data_set data, Run run) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [data, run](benchmark::State& state) {
                                 const auto& bytes = data();
                                 for (auto _ : state) benchmark::DoNotOptimize(run(bytes.data(), bytes.size()));
                                 state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                                         static_cast<std::int64_t>(bytes.size()));
                               })
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct named_set {
    std::string name;
    data_set data;
  };
  // Random sets of 1, 6 and 64 MB (1u << 20 = 1,048,576 bytes). The captureless lambdas convert to
  // the data_set function pointer.
  std::vector<named_set> sets = {
      {"random-1M", [] () -> const std::vector<unsigned char>& { return digest_bench::synthetic_data(1u << 20); }},
      {"random-6M", [] () -> const std::vector<unsigned char>& { return digest_bench::synthetic_data(6u << 20); }},
      {"random-64M", [] () -> const std::vector<unsigned char>& { return digest_bench::synthetic_data(64u << 20); }},
  };
  // The ROM set is added only when fixtures were found. This call already loads them, before any
  // benchmark runs.
  if (!digest_bench::rom_data().empty()) sets.push_back({"roms-4M", digest_bench::rom_data});
  // The folding cases are neither registered nor paired unless folding_available reports true, so
  // the table never shows them where that check fails.
  const bool folding = crc32_paths::folding_available();
  if (!folding) std::fprintf(stderr, "note: no carry-less multiply here; the folding path is not measured\n");

  std::vector<digest_bench::ratio_pair> pairs;
  for (const auto& set : sets) {
    const std::string base = "crc32/" + set.name + "/";
    register_case(base + "zlib", set.data, [](const unsigned char* p, std::size_t n) {
      return crc32(0L, p, static_cast<uInt>(n));
    });
    register_case(base + "table", set.data, [](const unsigned char* p, std::size_t n) {
      return crc32_paths::table_register(p, n, 0xFFFFFFFFu, nullptr);
    });
    // This variant passes a sum out-parameter as well. XORing the sum into the result keeps it
    // live for DoNotOptimize.
    register_case(base + "table+sum", set.data, [](const unsigned char* p, std::size_t n) {
      std::uint32_t sum = 0;
      return crc32_paths::table_register(p, n, 0xFFFFFFFFu, &sum) ^ sum;
    });
    // Each pair compares against the zlib case of the same set, and the label names the set so the
    // closing table tells them apart.
    pairs.push_back({"CRC-32 table path, " + set.name, base + "table", base + "zlib"});
    pairs.push_back({"CRC-32 table path with byte sum, " + set.name, base + "table+sum", base + "zlib"});
    if (folding) {
      register_case(base + "folding", set.data, [](const unsigned char* p, std::size_t n) {
        return crc32_paths::folding_register(p, n, 0xFFFFFFFFu, nullptr);
      });
      register_case(base + "folding+sum", set.data, [](const unsigned char* p, std::size_t n) {
        std::uint32_t sum = 0;
        return crc32_paths::folding_register(p, n, 0xFFFFFFFFu, &sum) ^ sum;
      });
      pairs.push_back({"CRC-32 folding path, " + set.name, base + "folding", base + "zlib"});
      pairs.push_back({"CRC-32 folding path with byte sum, " + set.name, base + "folding+sum", base + "zlib"});
    }
  }
  // Everything must be registered before this call, because it runs whichever registered
  // benchmarks the command line selects.
  digest_bench::run_with_ratios(pairs);
  benchmark::Shutdown();
  return 0;
}
