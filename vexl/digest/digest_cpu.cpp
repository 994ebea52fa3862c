#include "vexl/digest/digest_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace digest_detail {

namespace {

struct cpu_offer {
  bool extensions = false;
  bool bmi2 = false;
};

cpu_offer ask_cpu() {
  cpu_offer offer;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return offer;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return offer;
  offer.extensions = ssse3 && sse41 && (b & (1u << 29)) != 0;
  offer.bmi2 = (b & (1u << 3)) != 0 && (b & (1u << 8)) != 0;
#endif
  return offer;
}

sha_path cap = sha_path::extensions;

}  // namespace

sha_path best_sha_path() {
  static const cpu_offer offer = ask_cpu();
  if (offer.extensions && cap == sha_path::extensions) return sha_path::extensions;
  if (offer.bmi2 && cap != sha_path::plain) return sha_path::bmi2;
  return sha_path::plain;
}

void cap_sha_path(sha_path fastest) { cap = fastest; }

}  // namespace digest_detail
