// What the digest and CRC-32 benchmarks share: their data sets, and a report
// that ends with each of our figures beside its reference's from the same run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace digest_bench {

// Random bytes of the given size from a fixed seed.
const std::vector<unsigned char>& synthetic_data(std::size_t size);

// The shared homebrew ROM images in name order, concatenated and padded with
// 0xFF to 4 MB: real data. Empty (after a note on stderr) when the shared
// fixtures are not beside the checkout.
const std::vector<unsigned char>& rom_data();

// A line of the closing table: full benchmark names of ours and the reference.
struct ratio_pair {
  std::string label;
  std::string ours;
  std::string reference;
};

// Runs the benchmarks chosen on the command line (benchmark::Initialize done)
// and prints, after the usual report, ours / reference as a speed ratio of
// median CPU times (the medians of --benchmark_repetitions when given).
void run_with_ratios(const std::vector<ratio_pair>& pairs);

}  // namespace digest_bench
