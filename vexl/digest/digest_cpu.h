// What the processor offers the SHA routines, asked once: the SHA instruction
// extensions (with the SSE4.1 they build on), and BMI1/BMI2 (rotate and
// and-not without moves), for which the portable code is built a second time.
#pragma once

namespace digest_detail {

// The fastest code the SHA routines run, best first.
enum class sha_path { extensions, bmi2, plain };

// The fastest path this processor can run, within the cap below.
sha_path best_sha_path();

// Tests and benchmarks cap the path to run the slower code on any processor;
// sha_path::extensions lifts the cap.
void cap_sha_path(sha_path fastest);

}  // namespace digest_detail

// The portable code is built once for any processor and once more for
// processors with BMI1/BMI2 (the path above chooses between them); a body
// marked VEXL_DIGEST_INLINE is inlined into both.
#define VEXL_DIGEST_INLINE __attribute__((always_inline)) inline
#if defined(__x86_64__) || defined(__i386__)
#define VEXL_DIGEST_BMI2 1
#define VEXL_DIGEST_BMI2_TARGET __attribute__((target("bmi,bmi2")))
#endif
