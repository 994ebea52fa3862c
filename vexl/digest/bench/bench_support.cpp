/*
 * Supplies the data sets shared by the benchmarks, plus a console reporter that appends a
 * comparison table. synthetic_data and rom_data each build a buffer once and return references to
 * it on every later call. run_with_ratios runs the selected benchmarks through ratio_reporter. The
 * reporter records each run's CPU seconds as it is reported, then, in Finalize, prints ours
 * against the reference for every pair it has times for. Benchmarks must be registered, and
 * benchmark::Initialize called, before run_with_ratios.
 */
#include "vexl/digest/bench/bench_support.h"

#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>

namespace digest_bench {

const std::vector<unsigned char>& synthetic_data(std::size_t size) {
  // Keeps one buffer per requested size for the life of the program. Inserting into a std::map
  // does not move existing elements, so references handed out earlier stay valid.
  static std::map<std::size_t, std::vector<unsigned char>> made;
  auto& data = made[size];
  // A new entry starts empty, so it is filled on the first request for that size. A size of 0 is
  // never filled and returns an empty vector.
  if (data.size() != size) {
    data.resize(size);
    // Each size is filled from a fresh generator with the same seed. Every run therefore gets the
    // same bytes, and a smaller set is a prefix of a larger one.
    std::mt19937 gen(42);
    for (auto& b : data) b = static_cast<unsigned char>(gen());
  }
  return data;
}

const std::vector<unsigned char>& rom_data() {
  static const std::vector<unsigned char> data = [] {
    const char* env = std::getenv("VEXL_SOURCE_DIR");
    // VEXL_SOURCE_DIR overrides the compiled-in directory, and the fixtures are looked for
    // relative to whichever is used.
    const std::string folder = std::string(env != nullptr ? env : VEXL_BENCH_SOURCE_DIR) + "/../shared/fixtures/roms";
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Keeps only names longer than four characters that end in ".sfc", matched
        // case-sensitively.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sfc") == 0) names.push_back(name);
      }
      closedir(dir);
    }
    std::vector<unsigned char> bytes;
    if (names.empty()) {
      std::fprintf(stderr, "note: no ROM images in %s; the real-data cases are skipped\n", folder.c_str());
      return bytes;
    }
    // readdir returns names in no set order, so sorting keeps the concatenation identical from run
    // to run.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      std::ifstream in(folder + "/" + name, std::ios::binary);
      bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Pads with 0xFF up to 4u << 20 = 4,194,304 bytes. Images that add up to more are kept whole,
    // not cut.
    constexpr std::size_t padded = 4u << 20;
    if (bytes.size() < padded) bytes.resize(padded, 0xFF);
    return bytes;
  }();
  return data;
}

namespace {

class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  explicit ratio_reporter(const std::vector<ratio_pair>& pairs) : pairs_(pairs) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // CPU time comes in the run's own time unit. Dividing by that unit's multiplier gives
      // seconds, e.g. 250 in kMicrosecond is 250 / 1e6 = 0.00025 s.
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = run.run_name.str();
      // With repetitions, only the median aggregate is kept for each name. Otherwise every single
      // run is collected for median_of to reduce.
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = seconds;
      } else {
        singles_[name].push_back(seconds);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    bool header = false;
    for (const auto& pair : pairs_) {
      const double ours = median_of(pair.ours), reference = median_of(pair.reference);
      // A pair with a missing, failed or unrun benchmark gets 0 and is skipped. The table heading
      // is printed only once at least one pair has times.
      if (ours <= 0 || reference <= 0) continue;
      if (!header) {
        out << "\nours / reference, speed from median CPU times of this run\n";
        header = true;
      }
      char line[256];
      std::snprintf(line, sizeof line, "%-58s %9.3f ms %9.3f ms  %5.2fx\n", pair.label.c_str(), ours * 1e3,
                    reference * 1e3, reference / ours);
      out << line;
    }
  }

 private:
  // A median aggregate takes priority over single runs. Otherwise it returns the middle of the
  // sorted times, averaging the two middle values for an even count: 3, 1, 4, 2 sorts to 1, 2, 3,
  // 4 and gives 2.5.
  double median_of(const std::string& name) {
    const auto m = medians_.find(name);
    if (m != medians_.end()) return m->second;
    auto s = singles_.find(name);
    if (s == singles_.end() || s->second.empty()) return 0;
    auto& v = s->second;
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }

  std::vector<ratio_pair> pairs_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> singles_;
};

}  // namespace

void run_with_ratios(const std::vector<ratio_pair>& pairs) {
  ratio_reporter reporter(pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace digest_bench
