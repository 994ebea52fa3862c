// The whole batch: `vexl -r -info` over a tree of 2,000 synthetic images of
// 1 to 4 MB, half plain and half zipped, and over a tenth of it, to show
// throughput and that peak memory does not grow with the number of files
// (one shared image buffer serves them all).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/synthetic_rom.h"

namespace {

// The files are spread over ten part directories of 200 each.
constexpr int file_count = 2000;

struct tree {
  std::string root;
  std::string small_root;  // the first 200 files
  long long bytes = 0;
};

void write_plain(const std::string& path, const vexl_test::bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
    std::abort();
}

void write_zipped(const std::string& path, const std::string& member, const vexl_test::bytes& data) {
  // Each zip holds a single member, deflated at level 1 and named after the file with .smc; any
  // failing step aborts the benchmark.
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (zf == nullptr ||
      zipOpenNewFileInZip(zf, member.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1) != ZIP_OK ||
      zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK || zipCloseFileInZip(zf) != ZIP_OK ||
      zipClose(zf, nullptr) != ZIP_OK)
    std::abort();
}

// Four base images (1, 2, 3 and 4 MB, LoROM with a copier header); each
// file changes a few bytes of one, so that every file has its own CRC-32.
const tree* built = nullptr;

// The tree is built once, on first use, and shared by both benchmarks; built records it so that
// main can remove it at the end.
const tree& the_tree() {
  static tree t = [] {
    tree made;
    char tmpl[] = "/tmp/vexl-batch-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    made.root = std::string(tmpl) + "/all";
    made.small_root = made.root + "/part0";
    std::vector<vexl_test::bytes> bases;
    for (std::uint32_t mb = 1; mb <= 4; ++mb) {
      vexl_test::synthetic_rom rom;
      rom.size = mb * 0x100000;
      rom.seed = mb;
      bases.push_back(vexl_test::with_copier_header(vexl_test::build_image(rom), vexl_test::copier_kind::swc));
    }
    for (int part = 0; part < 10; ++part)
      if (system(("mkdir -p '" + made.root + "/part" + std::to_string(part) + "'").c_str()) != 0) std::abort();
    for (int i = 0; i < file_count; ++i) {
      vexl_test::bytes image = bases[static_cast<std::size_t>(i) % 4];
      // Bytes 0x1000 to 0x1003 receive i with its lowest byte first. File 5, built on bases[1] (5
      // % 4 = 1, the 2 MB image), gets 05 00 00 00 there.
      for (int k = 0; k < 4; ++k) image[0x1000 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(i >> (8 * k));
      // File i goes into part i / 200, so file 450 lands in part2.
      const std::string dir = made.root + "/part" + std::to_string(i / (file_count / 10)) + "/";
      const std::string name = "rom" + std::to_string(i);
      // Even indexes are written plain and odd ones zipped, so each part holds 100 of each.
      if (i % 2 == 0)
        write_plain(dir + name + ".smc", image);
      else
        write_zipped(dir + name + ".zip", name + ".smc", image);
      // The byte count is the image size, not the size of the zip on disk.
      made.bytes += static_cast<long long>(image.size());
    }
    return made;
  }();
  built = &t;
  return t;
}

struct run_figures {
  double seconds = 0;
  long peak_kb = 0;
};

run_figures run_vexl(const std::string& dir) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // All three standard streams of the child go to /dev/null.
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execl(VEXL_PROGRAM, VEXL_PROGRAM, "-r", "-info", dir.c_str(), static_cast<char*>(nullptr));
    // This is reached only when execl fails, and the parent's status check then aborts.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 also returns the child's resource use. A failed wait, a signal or a non-zero exit
  // aborts, and ru_maxrss gives the peak resident size in kilobytes.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  run_figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peak_kb = usage.ru_maxrss;
  return f;
}

void run_over(benchmark::State& state, const std::string& dir, int files, long long bytes) {
  run_figures last;
  for (auto _ : state) {
    last = run_vexl(dir);
    // With manual time, each iteration reports the child's wall time from fork to reaping.
    state.SetIterationTime(last.seconds);
  }
  // The counters come from the last iteration only.
  state.counters["files_per_s"] = files / last.seconds;
  state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / last.seconds;
  state.counters["peak_rss_MB"] = static_cast<double>(last.peak_kb) / 1024.0;
}

void BM_vexl_r_info_2000_files(benchmark::State& state) {
  const tree& t = the_tree();
  run_over(state, t.root, file_count, t.bytes);
}

void BM_vexl_r_info_200_files(benchmark::State& state) {
  const tree& t = the_tree();
  // part0 holds files 0 to 199, which is 50 of each base size, so t.bytes / 10 is its exact byte
  // count.
  run_over(state, t.small_root, file_count / 10, t.bytes / 10);
}

BENCHMARK(BM_vexl_r_info_200_files)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vexl_r_info_2000_files)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The tree is removed again: it holds several gigabytes.
  if (built != nullptr && system(("rm -rf '" + built->root.substr(0, built->root.rfind('/')) + "'").c_str()) != 0)
    return 1;
  return 0;
}
