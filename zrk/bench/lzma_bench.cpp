// Our LZMA coder against liblzma on a 6 MB synthetic cartridge image, on the
// shared homebrew images (concatenated, then padded with 0xFF to 4 MB, or
// repeated to 6 MB) and on a real binary (VEXL_BENCH_FILE, else
// /usr/bin/cmake): encode at level 2
// (optimal parsing, dictionary reduced to the data, 255 fast bytes) against
// liblzma's LZMA1 at the same settings (normal mode, bt2, depth 255, nice
// length 255, lc 3, lp 0, pb 2), and decoding the same stream with each.
// A summary of sizes and time ratios (medians, ours / liblzma) follows the
// benchmark table. Unless given otherwise, each benchmark runs 5 times in
// random order (--benchmark_repetitions, --benchmark_enable_random_interleaving):
// the machine may be shared and noisy.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

// One benchmarked data set. main sets dictionary from the data's size, and fills ours once before
// registration so that both decoders time the same stream.
struct input {
  input(std::string n, bytes d) : name(std::move(n)), data(std::move(d)) {}
  std::string name;
  bytes data;
  std::uint32_t dictionary = 0;
  bytes ours;  // our stream, which both decoders read
};

// Inputs are only appended before the registration loop takes pointers into the vector; growing it
// afterwards would move the elements those pointers refer to.
std::vector<input> inputs;

// Halves a 32 MiB dictionary while half of it still covers size, never going below 8. For example,
// size 0x600000 gives 0x2000000, then 0x1000000, then 0x800000; it stops there because 0x400000 is
// less than 0x600000.
std::uint32_t reduced_dictionary(std::size_t size) {
  std::uint32_t d = 0x2000000;
  while (d > 8 && d / 2 >= size) d /= 2;
  return d;
}

bool encode_ours(const input& in, bytes& out) {
  // The output buffer is the input plus an eighth plus 1024 bytes of room.
  out.resize(in.data.size() + in.data.size() / 8 + 1024);
  ISequentialInStream_Array source(in.data.data(), static_cast<std::uint32_t>(in.data.size()));
  ISequentialOutStream_Array sink(out.data(), static_cast<std::uint32_t>(out.size()));
  std::uint32_t size = static_cast<std::uint32_t>(in.data.size());  // reduces the dictionary
  if (!lzma_encode_stream(source, size, sink, size, 2, 0x2000000, 255)) return false;
  // The buffer is cut to size as the call leaves it.
  out.resize(size);
  return true;
}

// Each iteration encodes afresh. The size counter is the last output's length, and throughput is
// counted in input bytes.
void encode_ours_bench(benchmark::State& state, input* in) {
  bytes out;
  for (auto _ : state) {
    if (!encode_ours(*in, out)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["size"] = double(out.size());
  state.SetBytesProcessed(std::int64_t(state.iterations() * in->data.size()));
}

void encode_liblzma_bench(benchmark::State& state, input* in) {
  bytes out;
  for (auto _ : state) {
    out = lzma_test::liblzma_encode(in->data, in->dictionary, 255, 3, 0, 2);
    // liblzma_encode returning an empty stream is taken as failure. It is given the same reduced
    // dictionary that our encoder derives from the input size.
    if (out.empty()) state.SkipWithError("liblzma failed");
  }
  state.counters["size"] = double(out.size());
  state.SetBytesProcessed(std::int64_t(state.iterations() * in->data.size()));
}

void decode_ours_bench(benchmark::State& state, input* in) {
  // The output buffer is exactly the original size. The comparison after the loop checks only the
  // last iteration's output.
  bytes out(in->data.size());
  for (auto _ : state) {
    if (!lzma_decode_buffer(in->ours.data(), static_cast<std::uint32_t>(in->ours.size()),
                            out.data(), static_cast<std::uint32_t>(out.size())))
      state.SkipWithError("decode failed");
  }
  if (out != in->data) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(std::int64_t(state.iterations() * in->data.size()));
}

void decode_liblzma_bench(benchmark::State& state, input* in) {
  // The alone decoder reads the .lzma format, so our raw stream is wrapped once outside the timed
  // loop, with the decoded size passed along.
  bytes alone = lzma_test::to_alone_format(in->ours, in->data.size());
  bytes out(in->data.size());
  for (auto _ : state) {
    // A fresh decoder is initialised and freed on every iteration, so its setup cost is timed too.
    // UINT64_MAX means no memory limit.
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, UINT64_MAX) != LZMA_OK) state.SkipWithError("liblzma init");
    s.next_in = alone.data();
    s.avail_in = alone.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    // All input and an output buffer of exactly the data size are handed over at once. Anything
    // but LZMA_STREAM_END counts as failure.
    if (lzma_code(&s, LZMA_FINISH) != LZMA_STREAM_END) state.SkipWithError("liblzma failed");
    lzma_end(&s);
  }
  if (out != in->data) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(std::int64_t(state.iterations() * in->data.size()));
}

// Keeps the median times per iteration of each benchmark for the summary:
// wall-clock, and processor time, which a busy machine disturbs less.
class summary_reporter : public benchmark::ConsoleReporter {
 public:
  // Keys are function names, which are the registered prefix (such as "encode/ours/") followed by
  // the input name.
  std::map<std::string, double> seconds;
  std::map<std::string, double> cpu_seconds;
  std::map<std::string, double> sizes;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Only median aggregate rows are kept. The time per iteration is the accumulated time over
      // the iteration count: for example, 3 iterations totalling 1.5 s give 0.5 s.
      if (r.iterations == 0 || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median")
        continue;
      std::string name = r.run_name.function_name;
      seconds[name] = r.real_accumulated_time / double(r.iterations);
      cpu_seconds[name] = r.cpu_accumulated_time / double(r.iterations);
      auto it = r.counters.find("size");
      if (it != r.counters.end()) sizes[name] = it->second.value;
    }
  }
};

// A missing or unreadable file gives an empty result, which main's 6 MB check then reports and
// skips.
bytes read_binary(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string shared_folder() {
  const char* env = std::getenv("VEXL_SOURCE_DIR");
  // VEXL_SOURCE_DIR overrides the built-in default. The shared folder sits beside that directory.
  return std::string(env != nullptr ? env : VEXL_DEFAULT_SOURCE_DIR) + "/../shared";
}

}  // namespace

int main(int argc, char** argv) {
  inputs.emplace_back("synthetic 6 MB image", lzma_test::rom_like_image(0x600000, 6));
  const std::string roms = shared_folder() + "/fixtures/roms";
  for (auto [name, size, repeat] : {std::tuple<const char*, std::size_t, bool>{
                                        "roms padded to 4 MB", 0x400000, false},
                                    {"roms repeated to 6 MB", 0x600000, true}}) {
    bytes set = lzma_test::rom_fixture_set(roms, size, repeat);
    // A set with no fixture images is reported and skipped rather than stopping the run.
    if (set.empty())
      std::fprintf(stderr, "%s: no images, %s skipped\n", roms.c_str(), name);
    else
      inputs.emplace_back(name, std::move(set));
  }
  const char* env = std::getenv("VEXL_BENCH_FILE");
  std::string path = env != nullptr ? env : "/usr/bin/cmake";
  bytes real = read_binary(path);
  if (real.size() >= 0x600000)
    inputs.emplace_back(path, real);
  else
    std::fprintf(stderr, "%s: missing or under 6 MB, skipped\n", path.c_str());

  for (input& in : inputs) {
    in.dictionary = reduced_dictionary(in.data.size());
    // Our stream must exist before registration, because both decode benchmarks read it. A failed
    // encode ends the program before anything runs.
    if (!encode_ours(in, in.ours)) {
      std::fprintf(stderr, "%s: our encoder failed\n", in.name.c_str());
      return 1;
    }
    // This pointer stays valid because inputs no longer grows.
    input* p = &in;
    // Each encode repetition runs a single iteration. Decodes run at least 0.5 s per repetition.
    for (auto [name, fn] : {std::pair<const char*, void (*)(benchmark::State&, input*)>{
                                "encode/ours/", encode_ours_bench},
                            {"encode/liblzma/", encode_liblzma_bench}})
      benchmark::RegisterBenchmark((name + in.name).c_str(), fn, p)
          ->Unit(benchmark::kMillisecond)->Iterations(1)->ReportAggregatesOnly(true)
          ->UseRealTime();
    for (auto [name, fn] : {std::pair<const char*, void (*)(benchmark::State&, input*)>{
                                "decode/ours/", decode_ours_bench},
                            {"decode/liblzma/", decode_liblzma_bench}})
      benchmark::RegisterBenchmark((name + in.name).c_str(), fn, p)
          ->Unit(benchmark::kMillisecond)->MinTime(0.5)->ReportAggregatesOnly(true)
          ->UseRealTime();
  }
  // Defaults first, so that the caller's flags override them.
  std::vector<char*> args(argv, argv + argc);
  // These are writable arrays because Initialize takes char**. They are inserted right after the
  // program name.
  char repetitions[] = "--benchmark_repetitions=5";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, {repetitions, interleaving});
  int count = static_cast<int>(args.size());
  // A null pointer ends the list as it ends argv; count leaves it out.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  summary_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The targets are only printed; nothing is checked against them.
  std::printf("\nSummary, medians, ours / liblzma as wall-clock (processor) time ratios "
              "(targets: size within 1%%, encode within 1.0x, decode within 1.3x)\n");
  for (const input& in : inputs) {
    auto get = [&](std::map<std::string, double>& m, const std::string& what) {
      auto it = m.find(what + in.name);
      // 0 marks a benchmark with no median row, for example one that was filtered out.
      return it == m.end() ? 0.0 : it->second;
    };
    auto ratio = [&](const char* what) {
      const std::string ours = std::string(what) + "/ours/", theirs = std::string(what) + "/liblzma/";
      double wall = get(reporter.seconds, theirs), cpu = get(reporter.cpu_seconds, theirs);
      // A missing liblzma wall or processor time, or a missing wall time of ours, prints "not
      // run". For example, 0.9 s against 1.0 s prints x0.90.
      if (wall <= 0 || cpu <= 0 || get(reporter.seconds, ours) <= 0) return std::string("not run");
      char text[64];
      std::snprintf(text, sizeof text, "x%.2f (x%.2f)", get(reporter.seconds, ours) / wall,
                    get(reporter.cpu_seconds, ours) / cpu);
      return std::string(text);
    };
    double size_ours = get(reporter.sizes, "encode/ours/");
    double size_theirs = get(reporter.sizes, "encode/liblzma/");
    // The percentage is ours over liblzma minus one: for example, 1010 against 1000 bytes prints
    // +1.000%.
    std::printf("%s (%zu bytes, dictionary %u): size %.0f vs %.0f (%+.3f%%), encode time %s, "
                "decode time %s\n",
                in.name.c_str(), in.data.size(), in.dictionary, size_ours, size_theirs,
                size_theirs > 0 ? (size_ours / size_theirs - 1) * 100 : 0.0,
                ratio("encode").c_str(), ratio("decode").c_str());
  }
  benchmark::Shutdown();
  return 0;
}
