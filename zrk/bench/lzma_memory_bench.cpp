// Peak memory of the LZMA encoder and decoder at each compression level,
// each measured in a child process of its own (getrusage high-water mark,
// less the child's footprint before coding: data and output buffers).
// Run over two data sizes, with the dictionary reduced to the data and
// without, to show the coder's memory follows the dictionary alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs `work` in a child; returns the child's peak growth in KB, -1 on failure.
template <typename F>
long measure(F work) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    long growth = work();
    ssize_t ignored = write(pipe_fd[1], &growth, sizeof(growth));
    (void)ignored;
    _exit(0);
  }
  close(pipe_fd[1]);
  long growth = -1;
  if (read(pipe_fd[0], &growth, sizeof(growth)) != sizeof(growth)) growth = -1;
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return growth;
}

void touch(bytes& b) {
  for (std::size_t i = 0; i < b.size(); i += 4096) b[i] = 1;
}

}  // namespace

int main() {
  std::printf("%-6s %-10s %-10s %-12s %-14s %-14s\n", "level", "data", "dictionary",
              "in header", "encoder peak", "decoder peak");
  for (std::size_t size : {std::size_t(0x100000), std::size_t(0x600000)}) {
    for (bool reduce : {true, false}) {
      for (int level = 0; level < 4; ++level) {
        const lzma_test::level_settings& s = lzma_test::levels[level];
        std::uint32_t header_dictionary = 0;
        long encoder = measure([&] {
          bytes data = lzma_test::rom_like_image(size, 6);
          bytes out(size + size / 4);
          touch(out);
          long before = peak_kb();
          ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(size));
          ISequentialOutStream_Array sink(out.data(), static_cast<std::uint32_t>(out.size()));
          std::uint32_t out_size = reduce ? static_cast<std::uint32_t>(size) : 0xFFFFFFFF;
          if (!lzma_encode_stream(in, static_cast<std::uint32_t>(size), sink, out_size,
                                  s.algorithm, s.dictionary, s.fast_bytes))
            return -1L;
          return peak_kb() - before;
        });
        // The stream for the decoder is made here, outside the children.
        bytes data = lzma_test::rom_like_image(size, 6);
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
        long decoder = measure([&] {
          bytes out(size);
          touch(out);
          long before = peak_kb();
          if (!lzma_decode_buffer(packed.data(), static_cast<std::uint32_t>(packed.size()),
                                  out.data(), static_cast<std::uint32_t>(size)))
            return -1L;
          return peak_kb() - before;
        });
        std::printf("%-6d %-10s %-10s %-12s %9.1f MiB %9.1f MiB\n", level,
                    (std::to_string(size >> 20) + " MiB").c_str(), reduce ? "reduced" : "full",
                    (std::to_string(header_dictionary >> 10) + " KiB").c_str(),
                    encoder / 1024.0, decoder / 1024.0);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
