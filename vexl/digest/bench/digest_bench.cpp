// Each digest beside OpenSSL's implementation of the same algorithm (and our
// CRC-32 beside zlib's), on random data and on the shared homebrew images, in
// one run. OpenSSL reads its processor capabilities once, when it loads, so
// the program runs itself a second time with OPENSSL_ia32cap masking the SHA
// instructions; that second run sets SHA-1 and SHA-256 without them (ours
// capped to the portable code, in its AVX2 and baseline builds) beside
// OpenSSL without them.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexl/digest/bench/bench_support.h"
#include "vexl/digest/crc32.h"
#include "vexl/digest/digest_cpu.h"
#include "vexl/digest/digest_table.h"
#include "vexl/digest/md5.h"

// The process environment; the second run is given all of it plus the mask.
extern char** environ;

namespace {

using digest_detail::sha_path;
using data_set = const std::vector<unsigned char>& (*)();

constexpr const char* openssl_mask = "OPENSSL_ia32cap";
// Besides masking OpenSSL, this exact text is how the program knows it is the second run, since
// main compares against it.
constexpr const char* without_sha = ":~0x20000000";

template <typename Run>
void register_case(const std::string& name, data_set data, Run run) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [data, run](benchmark::State& state) {
                                 const auto& bytes = data();
                                 for (auto _ : state) run(bytes.data(), bytes.size());
                                 state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                                         static_cast<std::int64_t>(bytes.size()));
                               })
      ->Unit(benchmark::kMillisecond);
}

// Ours by digest table row, run with the SHA code capped at `path`.
void register_ours(const std::string& name, data_set data, unsigned row, sha_path path) {
  register_case(name, data, [row, path](const unsigned char* p, std::size_t n) {
    // The cap is set inside the timed call and reset to extensions afterwards, so every iteration
    // and every other benchmark starts from the same state. Both calls are timed along with the
    // digest.
    digest_detail::cap_sha_path(path);
    unsigned char out[64];
    // The length is narrowed to 32 bits for one_shot; the sets used here are at most 8 MB.
    digest_table[row].one_shot(out, p, static_cast<std::uint32_t>(n));
    benchmark::DoNotOptimize(out);
    digest_detail::cap_sha_path(sha_path::extensions);
  });
}

// OpenSSL's by name (Whirlpool lives in the legacy provider, loaded in main).
void register_openssl(const std::string& name, data_set data, const char* algorithm) {
  // The digest is fetched once, at registration. If it is missing, only this case is skipped; any
  // pair naming it then has no time and is left out of the table.
  EVP_MD* md = EVP_MD_fetch(nullptr, algorithm, nullptr);
  if (md == nullptr) {
    std::fprintf(stderr, "note: %s is not in this OpenSSL\n", algorithm);
    return;
  }
  register_case(name, data, [md](const unsigned char* p, std::size_t n) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(p, n, out, &length, md, nullptr);
    benchmark::DoNotOptimize(out);
  });
}

// Any path other than the two named ones is reported as the baseline build.
const char* path_name(sha_path path) {
  switch (path) {
    case sha_path::extensions: return "SHA instructions";
    case sha_path::avx2: return "portable, AVX2 build";
    default: return "portable, baseline build";
  }
}

struct digest_case {
  const char* label;
  int row;  // -1: MD5
  // nullptr means no OpenSSL counterpart: ours is still timed but gets no pair.
  const char* openssl;
};

void register_hardware_run(const std::string& set, data_set data, std::vector<digest_bench::ratio_pair>& pairs) {
  const std::vector<digest_case> cases = {
      {"MD5", -1, "MD5"},         {"SHA-1", digest_sha1, "SHA1"},           {"SHA-256", digest_sha256, "SHA256"},
      {"SHA-512", digest_sha512, "SHA512"}, {"RIPEMD-160", digest_ripemd160, "RIPEMD160"},
      {"Tiger", digest_tiger, nullptr},     {"Whirlpool", digest_whirlpool, "WHIRLPOOL"},
  };
  // Read with no cap in place, so the SHA-1 and SHA-256 labels show the path ours takes on this
  // processor.
  const sha_path best = digest_detail::best_sha_path();
  for (const auto& c : cases) {
    const std::string base = std::string(c.label) + "/" + set + "/";
    // MD5 has no table row (-1), so it calls md5_digest directly.
    if (c.row < 0)
      register_case(base + "ours", data, [](const unsigned char* p, std::size_t n) {
        std::uint64_t words[2];
        md5_digest(p, static_cast<std::uint32_t>(n), words);
        benchmark::DoNotOptimize(words);
      });
    else
      register_ours(base + "ours", data, static_cast<unsigned>(c.row), sha_path::extensions);
    if (c.openssl == nullptr) continue;
    register_openssl(base + "openssl", data, c.openssl);
    std::string label = std::string(c.label) + ", " + set;
    if (c.row == digest_sha1 || c.row == digest_sha256) label += std::string(" (") + path_name(best) + ")";
    pairs.push_back({label, base + "ours", base + "openssl"});
  }
  // CRC-32 is measured only in this run; the portable run covers SHA-1 and SHA-256 alone.
  const std::string base = "CRC-32/" + set + "/";
  register_case(base + "ours", data, [](const unsigned char* p, std::size_t n) {
    benchmark::DoNotOptimize(crc32_of(p, static_cast<std::uint32_t>(n)));
  });
  register_case(base + "zlib", data, [](const unsigned char* p, std::size_t n) {
    benchmark::DoNotOptimize(crc32(0L, p, static_cast<uInt>(n)));
  });
  pairs.push_back({"CRC-32 against zlib, " + set, base + "ours", base + "zlib"});
}

void register_portable_run(const std::string& set, data_set data, std::vector<digest_bench::ratio_pair>& pairs) {
  const std::vector<digest_case> cases = {{"SHA-1", digest_sha1, "SHA1"}, {"SHA-256", digest_sha256, "SHA256"}};
  for (const auto& c : cases) {
    const std::string base = std::string(c.label) + "/" + set + "/";
    register_openssl(base + "openssl-without-sha", data, c.openssl);
    // Each build is probed by setting the cap and asking best_sha_path whether it is honoured. The
    // cap is reset to extensions before anything is registered.
    for (sha_path path : {sha_path::avx2, sha_path::plain}) {
      digest_detail::cap_sha_path(path);
      const bool runs = digest_detail::best_sha_path() == path;
      digest_detail::cap_sha_path(sha_path::extensions);
      if (!runs) continue;  // this processor cannot run that build
      const std::string ours = base + (path == sha_path::avx2 ? "ours-avx2" : "ours-baseline");
      register_ours(ours, data, static_cast<unsigned>(c.row), path);
      // Both sides of this pair are measured in the same masked process: ours without SHA
      // instructions beside OpenSSL without them.
      pairs.push_back({std::string(c.label) + ", " + set + " (" + path_name(path) + ")", ours,
                       base + "openssl-without-sha"});
    }
  }
}

// Runs this program again with OpenSSL's SHA instructions masked.
int run_portable_child(char** argv) {
  std::vector<std::string> env_text;
  // Copies the whole environment and appends the mask. If the parent already has OPENSSL_ia32cap
  // set, main never calls this.
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(openssl_mask) + "=" + without_sha);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(&e[0]);
  env.push_back(nullptr);
  // Flushes the parent's buffered output so the child's report cannot appear ahead of it.
  std::fflush(stdout);
  pid_t child = 0;
  // /proc/self/exe starts this same binary again. argv is the copy taken before
  // benchmark::Initialize, so the child sees the same benchmark flags.
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, env.data()) != 0) {
    std::fprintf(stderr, "could not run the portable-path half: %s\n", std::strerror(errno));
    return 1;
  }
  int status = 0;
  // A child that cannot be waited for or does not exit normally is reported as status 1.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  // Both providers are loaded before the register functions call EVP_MD_fetch.
  OSSL_PROVIDER_load(nullptr, "default");
  OSSL_PROVIDER_load(nullptr, "legacy");
  // benchmark::Initialize removes the flags it consumes from argv, so an untouched copy is kept
  // for the child.
  std::vector<char*> original_args(argv, argv + argc);
  original_args.push_back(nullptr);
  benchmark::Initialize(&argc, argv);

  const char* mask = std::getenv(openssl_mask);
  // Only the exact mask text marks the second run. Any other value of OPENSSL_ia32cap runs the
  // hardware cases once and starts no child.
  const bool portable_run = mask != nullptr && std::strcmp(mask, without_sha) == 0;
  std::vector<digest_bench::ratio_pair> pairs;
  auto random8 = [] () -> const std::vector<unsigned char>& { return digest_bench::synthetic_data(8u << 20); };
  // Both register functions share one signature, so a single function pointer selects which half
  // runs.
  auto register_run = portable_run ? register_portable_run : register_hardware_run;
  register_run("random-8M", random8, pairs);
  if (!digest_bench::rom_data().empty()) register_run("roms-4M", digest_bench::rom_data, pairs);
  if (portable_run) std::printf("\n== SHA-1 and SHA-256 without SHA instructions (%s=%s)\n", openssl_mask, without_sha);
  digest_bench::run_with_ratios(pairs);
  benchmark::Shutdown();
  // The parent returns the child's status. Any mask in the environment means no child is started,
  // which also keeps the child from spawning another.
  return portable_run || mask != nullptr ? 0 : run_portable_child(original_args.data());
}
