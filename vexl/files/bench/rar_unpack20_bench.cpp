// RAR 2.0 decompression speed: the largest version 2.0 fixtures (a solid
// pair of 166 KB, LZ and audio WAV members) and a 4 MiB ROM-sized member
// written here, each extracted whole through the reader.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <unistd.h>

#include "vexl/files/rar_reader.h"
#include "vexl/files/tests/rar_test_archive.h"

namespace {

std::string fixture(const char* name) {
  const char* env = std::getenv("VEXL_SOURCE_DIR");
  return std::string(env != nullptr ? env : VEXL_SOURCE_DIR_DEFAULT) + "/../shared/fixtures/rar/" + name;
}

void extract(benchmark::State& state, const std::string& archive, const char* member) {
  std::uint64_t total = 0;
  for (auto _ : state) {
    unsigned char* data = nullptr;
    std::uint32_t size = 0;
    if (rar_extract_to_memory(&data, &size, member, archive.c_str()) != rar_result::extracted) {
      state.SkipWithError("extraction failed (fixture missing?)");
      return;
    }
    benchmark::DoNotOptimize(data);
    total += size;
    std::free(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}

void BM_SolidSecondMember(benchmark::State& state) {
  // Decodes both members of the solid stream (37805 + 128200 bytes).
  extract(state, fixture("koni_rar2_solid.rar"), "REPEAT.TXT");
}
BENCHMARK(BM_SolidSecondMember);

void BM_WavLz(benchmark::State& state) {
  extract(state, fixture("junrar_BoatModernEnglish-regular-unpack20.rar"), "BoatModernEnglish.wav");
}
BENCHMARK(BM_WavLz);

void BM_WavAudio(benchmark::State& state) {
  extract(state, fixture("junrar_BoatModernEnglish-audio-text-unpack20.rar"), "BoatModernEnglish.wav");
}
BENCHMARK(BM_WavAudio);

void BM_RomSizedMember(benchmark::State& state) {
  // 4 MiB of ROM-like data: runs of literals and matches near and far.
  rar_test::stream_writer w;
  w.default_lz_tables();
  std::mt19937 gen(3);
  while (w.expected().size() < 0x400000) {
    std::uint32_t have = static_cast<std::uint32_t>(w.expected().size());
    if (gen() % 2 == 0 || have < 0x1000) {
      for (int i = 0; i < 24; ++i) w.literal(static_cast<std::uint8_t>(gen() % 64));
    } else {
      w.match(5 + gen() % 60, 1 + gen() % std::min<std::uint32_t>(have, 0xFFFFF));
    }
  }
  std::string path = "/tmp/vexl-rar-bench-" + std::to_string(getpid()) + ".rar";
  auto archive = rar_test::build(
      {rar_test::packed("ROM.SMC", w.finish(), static_cast<std::uint32_t>(w.expected().size()))});
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  std::fwrite(archive.data(), 1, archive.size(), f);
  std::fclose(f);
  extract(state, path, "ROM.SMC");
  std::remove(path.c_str());
}
BENCHMARK(BM_RomSizedMember);

}  // namespace

BENCHMARK_MAIN();
