// SHA-1, SHA-256 and SHA-512 block compression without the processor's SHA
// instructions. Built twice on x86: for any processor (schedules one block at
// a time in SSE2 registers) and for processors with AVX2, BMI1 and BMI2
// (schedules two blocks at a time, rotates without moves); best_sha_path()
// picks the build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace digest_detail {

void sha1_portable(std::uint32_t state[5], const unsigned char* p, std::size_t blocks);
void sha256_portable(std::uint32_t state[8], const unsigned char* p, std::size_t blocks);
void sha512_portable(std::uint64_t state[8], const unsigned char* p, std::size_t blocks);

}  // namespace digest_detail
