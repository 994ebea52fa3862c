/*
 * Asks the processor once, on first use, which SHA code it can run, and combines that with a cap
 * that tests can lower. The two selectors return the fastest allowed path, falling back to the
 * portable builds and then to plain code.
 */
#include "vexl/digest/digest_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace digest_detail {

namespace {

struct cpu_offer {
  bool extensions = false;
  bool avx2 = false;
};

cpu_offer ask_cpu() {
  cpu_offer offer;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // If either CPUID leaf is missing, both flags stay false, so only plain code is chosen.
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return offer;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return offer;
  offer.extensions = ssse3 && sse41 && (b & (1u << 29)) != 0;
  // The compiler's check also asks whether the system saves AVX registers.
  __builtin_cpu_init();
  offer.avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#endif
  return offer;
}

// Starts at extensions, which caps nothing.
sha_path cap = sha_path::extensions;

const cpu_offer& offer() {
  static const cpu_offer answer = ask_cpu();
  return answer;
}

}  // namespace

sha_path best_sha_path() {
  if (offer().extensions && cap == sha_path::extensions) return sha_path::extensions;
  return best_portable_path();
}

sha_path best_portable_path() {
  return offer().avx2 && cap != sha_path::plain ? sha_path::avx2 : sha_path::plain;
}

void cap_sha_path(sha_path fastest) { cap = fastest; }

}  // namespace digest_detail
