#include "vexl/digest/digest_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace digest_detail {

namespace {

bool ask_cpu() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  const bool sha = (b & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
#else
  return false;
#endif
}

bool extensions_allowed = true;

}  // namespace

bool cpu_has_sha_extensions() {
  static const bool answer = ask_cpu();
  return answer && extensions_allowed;
}

void allow_sha_extensions(bool allowed) { extensions_allowed = allowed; }

}  // namespace digest_detail
