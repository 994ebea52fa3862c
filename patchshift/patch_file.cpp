#include "patchshift/patch_file.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace patchshift {
namespace {

// An IPS patch addresses at most 16 MiB; one several times that size is
// no patch, and a file that grows while it is read must not fill the memory.
constexpr std::size_t largest_patch = std::size_t(64) << 20;

enum class read_outcome { complete, failed, too_large };

// Reads the whole of a regular file of the given size, but never more than
// largest_patch + 1 bytes, as it may grow meanwhile. The room is set aside
// first, so the buffer never moves while it fills.
read_outcome read_bounded(int fd, off_t size, std::vector<unsigned char>& data) {
  if (static_cast<std::uint64_t>(size) > largest_patch) return read_outcome::too_large;
  // One more than the size, to see the end; a device has no size, so room
  // for the whole bound is set aside at once (untouched pages cost nothing).
  data.reserve(size > 0 ? static_cast<std::size_t>(size) + 1 : largest_patch + 1);
  unsigned char chunk[65536];
  for (;;) {
    const std::size_t want = std::min(sizeof chunk, largest_patch + 1 - data.size());
    const ssize_t got = read(fd, chunk, want);
    if (got == 0) return read_outcome::complete;
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_outcome::failed;
    }
    data.insert(data.end(), chunk, chunk + got);
    if (data.size() > largest_patch) return read_outcome::too_large;
  }
}

// A patch is read from a regular file, or a character device (read up to
// the bound like any endless input). Opening without blocking keeps a FIFO
// with no writer from holding the program up; FIFOs, sockets, folders and
// block devices are refused, and the flag is cleared again before reading.
// -1 when the file is none of these or cannot be opened.
int open_patch_file(const std::string& path, struct stat& st) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool write_all(int fd, const std::vector<unsigned char>& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void write_failed(const std::string& path, int error) {
  std::cerr << "Could not write " << path << ": " << std::strerror(error)
            << "; the patch is left unchanged." << std::endl;
}

}  // namespace

int read_patch(const std::string& path, ips_patch& patch) {
  struct stat st;
  const int fd = open_patch_file(path, st);
  if (fd < 0) {
    std::cerr << "Could not open " << path << std::endl;
    return 1;
  }
  patch.bytes.clear();
  const read_outcome outcome = read_bounded(fd, st.st_size, patch.bytes);
  const int error = errno;
  close(fd);
  if (outcome == read_outcome::failed) {
    std::cerr << "Could not read " << path << ": " << std::strerror(error) << std::endl;
    return 1;
  }
  if (outcome == read_outcome::too_large) {
    patch.bytes = std::vector<unsigned char>();
    std::cerr << "Damaged IPS patch (larger than " << (largest_patch >> 20)
              << " MiB, more than any IPS patch holds), left unchanged: " << path << std::endl;
    return 3;
  }

  std::string problem;
  switch (parse_patch(patch, problem)) {
    case parse_ok:
      return 0;
    case parse_not_ips:
      std::cerr << "Not an IPS patch (no \"PATCH\" header), left unchanged: " << path << std::endl;
      return 2;
    case parse_truncated:
      break;
  }
  std::cerr << "Damaged IPS patch (" << problem << "), left unchanged: " << path << std::endl;
  return 3;
}

int write_patch(const std::string& path, const ips_patch& patch) {
  std::vector<unsigned char> out;
  std::string problem;
  if (!encode_patch(patch, out, problem)) {
    std::cerr << "Cannot shift " << path << ": " << problem << "; the patch is left unchanged."
              << std::endl;
    return 2;
  }

  // The new patch is written beside the old one and takes its place only
  // when complete, so a full disk or a crash never leaves half a patch.
  // A symbolic link stays a link: the file it points to is replaced.
  char resolved[PATH_MAX];
  struct stat st;
  if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0) {
    std::cerr << "Could not open " << path << std::endl;
    return 1;
  }
  // The patch is replaced rather than written over, but only when the user
  // could write it: a read-only patch, or another user's, stays as it is.
  const int writable = open(resolved, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (writable < 0) {
    std::cerr << "Could not open " << path << std::endl;
    return 1;
  }
  close(writable);
  std::vector<char> dir_copy(resolved, resolved + std::strlen(resolved) + 1);
  std::vector<char> name_copy(dir_copy);
  const std::string target = resolved;
  std::string temp = std::string(dirname(dir_copy.data())) + "/." + basename(name_copy.data()) + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    std::cerr << "Could not open " << path << ": no new file can be made in its folder ("
              << std::strerror(errno) << "); the patch is left unchanged." << std::endl;
    return 1;
  }
  // Keep the owner and permissions the patch had.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only root may give a file away; an ordinary user's new file is theirs anyway.
  }
  bool ok = fchmod(fd, st.st_mode & 07777) == 0 && write_all(fd, out) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    write_failed(path, error);
    return 1;
  }
  return 0;
}

}  // namespace patchshift
