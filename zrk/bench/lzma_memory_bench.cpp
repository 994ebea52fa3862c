// Peak memory of the LZMA encoder and decoder at each compression level,
// each measured in a child process of its own, less the child's footprint
// before coding (data and output buffers): "touched" is the growth of the
// resident high-water mark, "reserved" that of the address-space size. Reserved memory follows the dictionary alone; touched
// memory follows the data until the data outgrows the dictionary's windows.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zrk/lzma_calls.h"
#include "zrk/tests/lzma_test_data.h"

namespace {

using lzma_test::bytes;

struct usage {
  long touched_kb;
  long reserved_kb;
};

long status_kb(const char* field) {
  long value = 0;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof(line), f) != nullptr)
    if (std::strncmp(line, field, n) == 0) value = std::strtol(line + n, nullptr, 10);
  std::fclose(f);
  return value;
}

// Measures what `code` adds: the resident high-water mark is reset first
// (clear_refs 5), and the address-space size is sampled every millisecond,
// since its own peak cannot be reset and a child inherits the parent's.
template <typename F>
usage while_coding(F code) {
  malloc_trim(0);
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f != nullptr) {
    std::fputs("5", f);
    std::fclose(f);
  }
  // The sampler starts first: its stack and its malloc arena are no part
  // of the coder.
  std::atomic<bool> ready{false}, done{false};
  std::atomic<long> size_peak{0};
  std::thread sampler([&] {
    status_kb("VmSize:");
    ready = true;
    while (!done) {
      long v = status_kb("VmSize:");
      if (v > size_peak) size_peak = v;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!ready) std::this_thread::yield();
  const long rss_before = status_kb("VmRSS:");
  const long size_before = status_kb("VmSize:");
  if (size_peak < size_before) size_peak = size_before;
  bool ok = code();
  done = true;
  sampler.join();
  if (!ok) return {-1, -1};
  return {status_kb("VmHWM:") - rss_before, size_peak - size_before};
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

// Our stream of the data, made in a child and read back through a pipe.
bytes packed_in_child(const bytes& data, const lzma_test::level_settings& s, bool reduce) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    bytes packed(data.size() + data.size() / 4 + 64);
    ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(data.size()));
    ISequentialOutStream_Array sink(packed.data(), static_cast<std::uint32_t>(packed.size()));
    std::uint32_t out_size = reduce ? static_cast<std::uint32_t>(data.size()) : 0xFFFFFFFF;
    if (lzma_encode_stream(in, static_cast<std::uint32_t>(data.size()), sink, out_size,
                           s.algorithm, s.dictionary, s.fast_bytes)) {
      for (std::size_t at = 0; at < out_size;) {
        ssize_t n = write(pipe_fd[1], packed.data() + at, out_size - at);
        if (n <= 0) break;
        at += std::size_t(n);
      }
    }
    _exit(0);
  }
  close(pipe_fd[1]);
  bytes packed;
  unsigned char buffer[65536];
  for (ssize_t n; (n = read(pipe_fd[0], buffer, sizeof(buffer))) > 0;)
    packed.insert(packed.end(), buffer, buffer + n);
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return packed;
}

void touch(bytes& b) {
  for (std::size_t i = 0; i < b.size(); i += 4096) b[i] = 1;
}

}  // namespace

int main() {
  // Every large block gets a mapping of its own and gives it back when
  // freed: no child inherits free heap that its coder would reuse unseen.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  std::printf("MiB of memory; dictionary \"reduced\" to the data as the one-call functions do, "
              "or the level's \"full\" one\n");
  std::printf("%-6s %-6s %-8s %-11s %-9s %-9s %-9s %-9s\n", "level", "data", "dict", "in header",
              "enc touch", "enc resv", "dec touch", "dec resv");
  for (std::size_t size : {std::size_t(0x100000), std::size_t(0x600000), std::size_t(0x1800000)}) {
    for (bool reduce : {true, false}) {
      for (int level = 0; level < 4; ++level) {
        if (size > 0x600000 && level != 0) continue;  // the point is made at level 0
        const lzma_test::level_settings& s = lzma_test::levels[level];
        // Data made before the fork: the child's high-water marks start from
        // what it has at the fork, so no transient of the generator counts.
        const bytes data = lzma_test::rom_like_image(size, 6);
        usage encoder = measure([&] {
          bytes out(size + size / 4);
          touch(out);
          return while_coding([&] {
            ISequentialInStream_Array in(data.data(), static_cast<std::uint32_t>(size));
            ISequentialOutStream_Array sink(out.data(), static_cast<std::uint32_t>(out.size()));
            std::uint32_t out_size = reduce ? static_cast<std::uint32_t>(size) : 0xFFFFFFFF;
            return lzma_encode_stream(in, static_cast<std::uint32_t>(size), sink, out_size,
                                      s.algorithm, s.dictionary, s.fast_bytes);
          });
        });
        // The stream for the decoder is made in a child too, so that the
        // parent's high-water marks, which children start from, stay low.
        bytes packed = packed_in_child(data, s, reduce);
        if (packed.size() < 5) {
          std::printf("encode failed\n");
          return 1;
        }
        std::uint32_t header_dictionary = std::uint32_t(packed[1]) << 24 |
                                          std::uint32_t(packed[2]) << 16 |
                                          std::uint32_t(packed[3]) << 8 | packed[4];
        usage decoder = measure([&] {
          bytes out(size);
          touch(out);
          return while_coding([&] {
            return lzma_decode_buffer(packed.data(), static_cast<std::uint32_t>(packed.size()),
                                      out.data(), static_cast<std::uint32_t>(size));
          });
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
