// A 6 MB synthetic cartridge image written as a solid level-2 archive and
// read back, against `xz --format=lzma` at the same settings (dictionary
// reduced to the image as the writer does, lc 3, lp 0, pb 2, normal mode,
// nice length 255, bt2 at depth 255) compressing and decompressing the same
// bytes, file to file. Then the peak memory of the writer and the reader at
// the largest image sizes (6 MB and, with -64meg, 8 MB, each with a 512-byte
// copier header), measured in a child process per case: the growth of the
// resident high-water mark while writing or reading, next to xz's whole
// peak for the same work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "zrk/tests/lzma_test_data.h"
#include "zrk/zrk_reader.h"
#include "zrk/zrk_writer.h"

namespace {

using lzma_test::bytes;

std::string work_dir;
bytes image;

std::string file(const std::string& name) { return work_dir + "/" + name; }

std::uint32_t reduced_dictionary(std::size_t size) {
  std::uint32_t d = 0x2000000;
  while (d > 8 && d / 2 >= size) d /= 2;
  return d;
}

void write_bytes(const std::string& path, const bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

long file_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : -1;
}

void write_archive(const bytes& data, const std::string& path) {
  ZRK::zrk_writer w(path.c_str(), 2, 0);
  w.add_file("image.sfc", data.data(), static_cast<std::uint32_t>(data.size()), 0, "");
  w.finish();
}

std::string xz_settings(std::size_t size) {
  return "--lzma1=dict=" + std::to_string(reduced_dictionary(size)) +
         ",lc=3,lp=0,pb=2,mode=normal,nice=255,mf=bt2,depth=255";
}

int run(const std::string& command) { return std::system(command.c_str()); }

void write_ours(benchmark::State& state) {
  for (auto _ : state) write_archive(image, file("bench.zrk"));
  state.counters["size"] = double(file_size(file("bench.zrk")));
  state.SetBytesProcessed(std::int64_t(state.iterations() * image.size()));
}

void read_ours(benchmark::State& state) {
  bytes out(image.size());
  for (auto _ : state) {
    ZRK::zrk_reader r(file("bench.zrk").c_str());
    r.extract_file(std::size_t{0}, out.data());
  }
  if (out != image) state.SkipWithError("read back differs");
  state.SetBytesProcessed(std::int64_t(state.iterations() * image.size()));
}

void write_xz(benchmark::State& state) {
  const std::string command =
      "xz --format=lzma " + xz_settings(image.size()) + " -c " + file("image.sfc") + " > " + file("bench.lzma");
  for (auto _ : state)
    if (run(command) != 0) state.SkipWithError("xz failed");
  state.counters["size"] = double(file_size(file("bench.lzma")));
  state.SetBytesProcessed(std::int64_t(state.iterations() * image.size()));
}

void read_xz(benchmark::State& state) {
  const std::string command = "xz --format=lzma -dc " + file("bench.lzma") + " > " + file("back.sfc");
  for (auto _ : state)
    if (run(command) != 0) state.SkipWithError("xz failed");
  if (run("cmp -s " + file("back.sfc") + " " + file("image.sfc")) != 0) state.SkipWithError("xz read back differs");
  state.SetBytesProcessed(std::int64_t(state.iterations() * image.size()));
}

// --- memory ------------------------------------------------------------

long status_kb(const char* field) {
  long value = 0;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0) value = std::strtol(line + n, nullptr, 10);
  std::fclose(f);
  return value;
}

// In a child: `work` sets up what is no part of the measure (the caller's
// buffers), calls begin(), which resets the high-water mark, then does the
// work. The result is the mark's growth past the resident size at begin(),
// in KiB.
long before_kb = 0;

void begin() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f != nullptr) {
    std::fputs("5", f);
    std::fclose(f);
  }
  before_kb = status_kb("VmRSS:");
}

template <typename F>
long peak_growth_kb(F work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long growth = work() ? status_kb("VmHWM:") - before_kb : -1;
    ssize_t ignored = write(fds[1], &growth, sizeof growth);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  long growth = -1;
  if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return growth;
}

// The peak resident size of a command run alone, in KiB.
long command_peak_kb(const std::string& command) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

std::string mib(long kb) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", kb / 1024.0);
  return text;
}

void memory_table() {
  std::printf("\nPeak memory in MiB (writer and reader: growth while working, data excluded; xz: whole process)\n");
  std::printf("%-22s %-10s %-10s %-14s %-14s\n", "image", "writer", "reader", "xz compress", "xz decompress");
  for (std::uint32_t size : {0x600000u + 512, 0x800000u + 512}) {
    const bytes data = lzma_test::rom_like_image(size, 7);
    const std::string path = file("memory.zrk");
    long writer = peak_growth_kb([&] {
      begin();
      write_archive(data, path);
      return true;
    });
    long reader = peak_growth_kb([&] {
      bytes out(data.size());
      for (std::size_t i = 0; i < out.size(); i += 4096) out[i] = 1;
      begin();
      ZRK::zrk_reader r(path.c_str());
      r.extract_file(std::size_t{0}, out.data());
      return out == data;
    });
    write_bytes(file("memory.sfc"), data);
    long xz_c = command_peak_kb("xz --format=lzma " + xz_settings(size) + " -c " + file("memory.sfc") + " > " +
                                file("memory.lzma"));
    long xz_d = command_peak_kb("xz --format=lzma -dc " + file("memory.lzma") + " > /dev/null");
    std::printf("%-22s %-10s %-10s %-14s %-14s\n", (std::to_string(size) + " bytes").c_str(), mib(writer).c_str(),
                mib(reader).c_str(), mib(xz_c).c_str(), mib(xz_d).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/zrk-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  work_dir = pattern;
  image = lzma_test::rom_like_image(0x600000, 6);
  write_bytes(file("image.sfc"), image);
  write_archive(image, file("bench.zrk"));
  if (run("xz --format=lzma " + xz_settings(image.size()) + " -c " + file("image.sfc") + " > " + file("bench.lzma")) != 0) {
    std::fprintf(stderr, "xz is needed for this benchmark\n");
    return 1;
  }

  for (auto [name, fn] : {std::pair<const char*, void (*)(benchmark::State&)>{"write/zrk level 2", write_ours},
                          {"write/xz --format=lzma", write_xz}})
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
        ->ReportAggregatesOnly(true)->UseRealTime();
  for (auto [name, fn] : {std::pair<const char*, void (*)(benchmark::State&)>{"read/zrk", read_ours},
                          {"read/xz --format=lzma", read_xz}})
    benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3)
        ->ReportAggregatesOnly(true)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  memory_table();
  run("rm -rf " + work_dir);
  return 0;
}
