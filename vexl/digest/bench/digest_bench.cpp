// Each digest over 8 MB, beside OpenSSL's implementation of the same
// algorithm and zlib's CRC-32, in one run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "vexl/digest/crc32.h"
#include "vexl/digest/digest_cpu.h"
#include "vexl/digest/digest_table.h"
#include "vexl/digest/md5.h"

namespace {

constexpr std::size_t bench_size = 8u << 20;

const std::vector<unsigned char>& data() {
  static const std::vector<unsigned char> buffer = [] {
    std::vector<unsigned char> b(bench_size);
    std::mt19937 gen(1);
    for (auto& x : b) x = static_cast<unsigned char>(gen());
    return b;
  }();
  return buffer;
}

void finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bench_size));
}

void ours_md5(benchmark::State& state) {
  std::uint64_t words[2];
  for (auto _ : state) {
    md5_digest(data().data(), bench_size, words);
    benchmark::DoNotOptimize(words);
  }
  finish(state);
}
BENCHMARK(ours_md5)->Unit(benchmark::kMillisecond);

void ours_row(benchmark::State& state) {
  const auto row = static_cast<unsigned>(state.range(0));
  unsigned char out[64];
  for (auto _ : state) {
    digest_table[row].one_shot(out, data().data(), bench_size);
    benchmark::DoNotOptimize(out);
  }
  finish(state);
}
// Rows: 0 SHA-1, 1 SHA-256, 2 SHA-512, 3 RIPEMD-160, 4 Tiger, 5 Whirlpool.
BENCHMARK(ours_row)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// SHA-1 and SHA-256 without the processor's SHA instructions, as on a
// machine that lacks them.
void ours_portable_row(benchmark::State& state) {
  digest_detail::cap_sha_path(digest_detail::sha_path::bmi2);
  ours_row(state);
  digest_detail::cap_sha_path(digest_detail::sha_path::extensions);
}
BENCHMARK(ours_portable_row)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void openssl_digest(benchmark::State& state, const EVP_MD* md) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (md == nullptr) {
    state.SkipWithError("not in this OpenSSL");
    return;
  }
  if (EVP_Digest(data().data(), 1, out, &length, md, nullptr) != 1) {
    state.SkipWithError("OpenSSL refused the digest");
    return;
  }
  for (auto _ : state) {
    EVP_Digest(data().data(), bench_size, out, &length, md, nullptr);
    benchmark::DoNotOptimize(out);
  }
  finish(state);
}
// Whirlpool lives in OpenSSL's legacy provider; fetched by name once the
// providers are loaded in main.
void openssl_by_name(benchmark::State& state, const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  openssl_digest(state, md);
  EVP_MD_free(md);
}

BENCHMARK_CAPTURE(openssl_digest, md5, EVP_md5())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openssl_digest, sha1, EVP_sha1())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openssl_digest, sha256, EVP_sha256())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openssl_digest, sha512, EVP_sha512())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openssl_by_name, ripemd160, "RIPEMD160")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openssl_by_name, whirlpool, "WHIRLPOOL")->Unit(benchmark::kMillisecond);

void ours_crc32(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(crc32_of(data().data(), bench_size, 0xFFFFFFFFu));
  finish(state);
}
BENCHMARK(ours_crc32)->Unit(benchmark::kMillisecond);

void zlib_crc32(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data().data(), static_cast<uInt>(bench_size)));
  finish(state);
}
BENCHMARK(zlib_crc32)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  OSSL_PROVIDER_load(nullptr, "default");
  OSSL_PROVIDER_load(nullptr, "legacy");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
