// Peak memory of the LZMA encoder and decoder at each compression level,
// each measured in a child process of its own, less the child's footprint
// before coding (data and output buffers): "touched" is the getrusage
// high-water mark of resident memory, "reserved" the growth of the peak
// address-space size. Reserved memory follows the dictionary alone; touched
// memory follows the data until the data outgrows the dictionary's windows.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

struct usage {
  long touched_kb;
  long reserved_kb;
};

usage now() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  long vm_peak = 0;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f != nullptr) {
    char line[256];
    while (std::fgets(line, sizeof(line), f) != nullptr)
      if (std::strncmp(line, "VmPeak:", 7) == 0) vm_peak = std::strtol(line + 7, nullptr, 10);
    std::fclose(f);
  }
  return {r.ru_maxrss, vm_peak};
}

usage growth_since(const usage& before) {
  usage after = now();
  return {after.touched_kb - before.touched_kb, after.reserved_kb - before.reserved_kb};
}

// Runs `work` in a child; returns its growth, negative on failure.
template <typename F>
usage measure(F work) {
  usage result{-1, -1};
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return result;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    usage growth = work();
    ssize_t ignored = write(pipe_fd[1], &growth, sizeof(growth));
    (void)ignored;
    _exit(0);
  }
  close(pipe_fd[1]);
  if (read(pipe_fd[0], &result, sizeof(result)) != sizeof(result)) result = {-1, -1};
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

std::string mib(long kb) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", kb / 1024.0);
  return text;
}

void touch(bytes& b) {
  for (std::size_t i = 0; i < b.size(); i += 4096) b[i] = 1;
}

}  // namespace

int main() {
  std::printf("MiB of memory; dictionary \"reduced\" to the data as the one-call functions do, "
              "or the level's \"full\" one\n");
  std::printf("%-6s %-6s %-8s %-11s %-9s %-9s %-9s %-9s\n", "level", "data", "dict", "in header",
              "enc touch", "enc resv", "dec touch", "dec resv");
  for (std::size_t size : {std::size_t(0x100000), std::size_t(0x600000), std::size_t(0x1800000)}) {
    for (bool reduce : {true, false}) {
      for (int level = 0; level < 4; ++level) {
        if (size > 0x600000 && level != 0) continue;  // the point is made at level 0
        const lzma_test::level_settings& s = lzma_test::levels[level];
        std::uint32_t header_dictionary = 0;
        // Data made before the fork: the child's high-water marks start from
        // what it has at the fork, so no transient of the generator counts.
        const bytes data = lzma_test::rom_like_image(size, 6);
        usage encoder = measure([&] {
          bytes out(size + size / 4);
          touch(out);
          usage before = now();
          ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(size));
          ISequentialOutStream_Array sink(out.data(), static_cast<std::uint32_t>(out.size()));
          std::uint32_t out_size = reduce ? static_cast<std::uint32_t>(size) : 0xFFFFFFFF;
          if (!lzma_encode_stream(in, static_cast<std::uint32_t>(size), sink, out_size,
                                  s.algorithm, s.dictionary, s.fast_bytes))
            return usage{-1, -1};
          return growth_since(before);
        });
        // The stream for the decoder is made here, outside the children.
        bytes packed(size + size / 4);
        {
          ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(size));
          ISequentialOutStream_Array sink(packed.data(), static_cast<std::uint32_t>(packed.size()));
          std::uint32_t out_size = reduce ? static_cast<std::uint32_t>(size) : 0xFFFFFFFF;
          if (!lzma_encode_stream(in, static_cast<std::uint32_t>(size), sink, out_size,
                                  s.algorithm, s.dictionary, s.fast_bytes)) {
            std::printf("encode failed\n");
            return 1;
          }
          packed.resize(out_size);
          header_dictionary = std::uint32_t(packed[1]) << 24 | std::uint32_t(packed[2]) << 16 |
                              std::uint32_t(packed[3]) << 8 | packed[4];
        }
        usage decoder = measure([&] {
          bytes out(size);
          touch(out);
          usage before = now();
          if (!lzma_decode_buffer(packed.data(), static_cast<std::uint32_t>(packed.size()),
                                  out.data(), static_cast<std::uint32_t>(size)))
            return usage{-1, -1};
          return growth_since(before);
        });
        std::printf("%-6d %-6s %-8s %-11s %-9s %-9s %-9s %-9s\n", level,
                    std::to_string(size >> 20).c_str(), reduce ? "reduced" : "full",
                    (std::to_string(header_dictionary >> 10) + " KiB").c_str(),
                    mib(encoder.touched_kb).c_str(), mib(encoder.reserved_kb).c_str(),
                    mib(decoder.touched_kb).c_str(), mib(decoder.reserved_kb).c_str());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
