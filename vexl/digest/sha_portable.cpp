/*
 * Provides the portable SHA-1, SHA-256 and SHA-512 block compressors by including sha_portable.inc
 * twice. One copy goes into namespace baseline. When VEXL_DIGEST_AVX2 is set, a second copy goes
 * into namespace avx2, compiled for AVX2, BMI1 and BMI2. Each public function asks
 * best_portable_path() on every call and runs the avx2 copy only when it reports sha_path::avx2,
 * otherwise the baseline copy. The schedule type handed to sha1_groups or sha2_groups decides how
 * the message schedule is computed.
 */
#include "vexl/digest/sha_portable.h"

#include "vexl/digest/byte_order.h"
#include "vexl/digest/digest_block_feed.h"
#include "vexl/digest/digest_cpu.h"
#include "vexl/digest/digest_simd.h"
#include "vexl/digest/sha_constants.h"

namespace digest_detail {

namespace {

// For any processor.
namespace baseline {
#include "vexl/digest/sha_portable.inc"

#ifdef VEXL_DIGEST_SIMD
using sha1_schedule = sha1_vector_schedule<sse2_lanes>;
using sha256_schedule = sha256_vector_schedule<sse2_lanes>;
using sha512_schedule = sha512_vector_schedule<sse2_lanes>;
#else
using sha1_schedule = sha1_plain_schedule;
using sha256_schedule = sha2_plain_schedule<sha256_kind>;
using sha512_schedule = sha2_plain_schedule<sha512_kind>;
#endif

void sha1(std::uint32_t state[5], const unsigned char* p, std::size_t blocks) {
  sha1_groups<sha1_schedule>(state, p, blocks);
}
void sha256(std::uint32_t state[8], const unsigned char* p, std::size_t blocks) {
  sha2_groups<sha256_kind, sha256_schedule>(state, p, blocks);
}
void sha512(std::uint64_t state[8], const unsigned char* p, std::size_t blocks) {
  sha2_groups<sha512_kind, sha512_schedule>(state, p, blocks);
}
}  // namespace baseline

#ifdef VEXL_DIGEST_AVX2
// For processors with AVX2, BMI1 and BMI2: every function from here to the
// end of the namespace is built for them.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif
namespace avx2 {
#include "vexl/digest/sha_portable.inc"

// Two blocks at a time; an odd last block alone.
void sha1(std::uint32_t state[5], const unsigned char* p, std::size_t blocks) {
  // Pairs of blocks go through the two-block AVX2 schedule, and the returned pointer is where the
  // single-block SSE2 call continues. For example, 5 blocks run as 2 pairs followed by 1 single
  // block.
  p = sha1_groups<sha1_vector_schedule<avx2_lanes>>(state, p, blocks / 2);
  sha1_groups<sha1_vector_schedule<sse2_lanes>>(state, p, blocks % 2);
}
void sha256(std::uint32_t state[8], const unsigned char* p, std::size_t blocks) {
  p = sha2_groups<sha256_kind, sha256_vector_schedule<avx2_lanes>>(state, p, blocks / 2);
  sha2_groups<sha256_kind, sha256_vector_schedule<sse2_lanes>>(state, p, blocks % 2);
}
void sha512(std::uint64_t state[8], const unsigned char* p, std::size_t blocks) {
  p = sha2_groups<sha512_kind, sha512_vector_schedule<avx2_lanes>>(state, p, blocks / 2);
  sha2_groups<sha512_kind, sha512_vector_schedule<sse2_lanes>>(state, p, blocks % 2);
}
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

}  // namespace

void sha1_portable(std::uint32_t state[5], const unsigned char* p, std::size_t blocks) {
#ifdef VEXL_DIGEST_AVX2
  // Returning a void call expression is allowed, so the baseline call below is skipped.
  if (best_portable_path() == sha_path::avx2) return avx2::sha1(state, p, blocks);
#endif
  baseline::sha1(state, p, blocks);
}

void sha256_portable(std::uint32_t state[8], const unsigned char* p, std::size_t blocks) {
#ifdef VEXL_DIGEST_AVX2
  if (best_portable_path() == sha_path::avx2) return avx2::sha256(state, p, blocks);
#endif
  baseline::sha256(state, p, blocks);
}

void sha512_portable(std::uint64_t state[8], const unsigned char* p, std::size_t blocks) {
#ifdef VEXL_DIGEST_AVX2
  if (best_portable_path() == sha_path::avx2) return avx2::sha512(state, p, blocks);
#endif
  baseline::sha512(state, p, blocks);
}

}  // namespace digest_detail
