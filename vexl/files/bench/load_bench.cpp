// Loading a 6 MB image from a plain, zip, gzip and bzip2 file made by the
// command-line tools, and, on the same files, the tools' own extraction to
// standard output for comparison (wall time per file in both).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"

namespace {

constexpr std::size_t image_size = 0x600000;

// Bytes that compress roughly like a ROM: runs, short patterns and noise.
std::vector<unsigned char> rom_like(std::size_t size) {
  // A fixed seed, so every run builds and compresses the same bytes.
  std::mt19937 gen(12345);
  std::vector<unsigned char> out;
  out.reserve(size);
  while (out.size() < size) {
    // Kind 0 is a run of one byte, kind 1 repeats an 8-byte pattern, and kinds 2 and 3 are noise,
    // so about half the chunks are incompressible.
    unsigned kind = gen() % 4;
    // Chunks are 16 to 527 bytes long.
    std::size_t run = 16 + gen() % 512;
    if (kind == 0) {
      out.insert(out.end(), run, static_cast<unsigned char>(gen()));
    } else if (kind == 1) {
      unsigned char pattern[8];
      for (auto& p : pattern) p = static_cast<unsigned char>(gen());
      for (std::size_t i = 0; i < run; ++i) out.push_back(pattern[i % 8]);
    } else {
      for (std::size_t i = 0; i < run; ++i) out.push_back(static_cast<unsigned char>(gen()));
    }
  }
  // The last chunk can overshoot the size; it is trimmed here.
  out.resize(size);
  return out;
}

struct bench_files {
  std::string dir;
  // 512 bytes more than the image; the load buffer points at this vector, which lives as long as
  // the static below.
  std::vector<unsigned char> buffer = std::vector<unsigned char>(image_size + 512);
  bench_files() {
    char tmpl[] = "/tmp/vexl-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    auto image = rom_like(image_size);
    std::ofstream(dir + "/game.smc", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    std::string cmd = "cd '" + dir + "' && zip -q -9 game.zip game.smc && gzip -9 -c game.smc > game.smc.gz" +
                      " && bzip2 -9 -c game.smc > game.smc.bz2";
    // The benchmarks still run after this message.
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not make the archives\n");
    // Loads decode into this vector, so no benchmark iteration allocates its own image buffer.
    load_buffer.data = buffer.data();
    load_buffer.capacity = static_cast<std::uint32_t>(buffer.size());
  }
  ~bench_files() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

bench_files& files() {
  // Made on the first benchmark that asks for it and removed by the destructor at exit, so every
  // benchmark reads the same files.
  static bench_files f;
  return f;
}

void load(benchmark::State& state, const char* name) {
  std::string path = files().dir + "/" + name;
  for (auto _ : state) {
    rom_file rom = load_rom_file(path);
    benchmark::DoNotOptimize(rom.data);
    // Checked on every iteration: a load that returns the wrong size marks the benchmark as
    // failed.
    if (rom.size != image_size) state.SkipWithError("wrong size");
  }
  // Bytes processed count the 6 MB image, not the file, so throughput compares across formats;
  // file_bytes gives the size on disk.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image_size);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) state.counters["file_bytes"] = static_cast<double>(st.st_size);
}

void tool(benchmark::State& state, const char* command) {
  std::string cmd = "cd '" + files().dir + "' && " + command + " > /dev/null";
  // The tool's output goes to /dev/null, so the time covers reading and decompressing only.
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("tool failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image_size);
}

BENCHMARK_CAPTURE(load, plain, "game.smc")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(load, zip, "game.zip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(load, gzip, "game.smc.gz")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(load, bzip2, "game.smc.bz2")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tool, cat, "cat game.smc")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tool, unzip_p, "unzip -p game.zip")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tool, gzip_dc, "gzip -dc game.smc.gz")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tool, bzip2_dc, "bzip2 -dc game.smc.bz2")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
