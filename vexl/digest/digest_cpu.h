// What the processor offers the SHA routines, asked once: the SHA instruction
// extensions (with the SSE4.1 they build on), and AVX2 with BMI1/BMI2, for
// which the portable code is built a second time.
#pragma once

namespace digest_detail {

// The fastest code the SHA routines run, best first.
enum class sha_path { extensions, avx2, plain };

// The fastest path this processor can run, within the cap below.
sha_path best_sha_path();

// The same among the builds of the portable code (avx2 or plain), for
// SHA-512, which the SHA instructions do not serve, and for processors with
// the SHA instructions but without AVX2.
sha_path best_portable_path();

// Tests and benchmarks cap the path to run the slower code on any processor;
// sha_path::extensions lifts the cap.
void cap_sha_path(sha_path fastest);

}  // namespace digest_detail

// Small helpers of the portable code, inlined into each of its builds.
#define VEXL_DIGEST_INLINE __attribute__((always_inline)) inline
