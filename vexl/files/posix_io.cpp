#include "vexl/files/posix_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vexl/digest/path_helpers.h"

namespace {
// Single calls stay well below what read and write accept at once.
constexpr std::size_t max_chunk = std::size_t{1} << 30;

// False, with errno set, for anything but a regular file.
bool regular(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return true;
  errno = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
  return false;
}

}  // namespace

unique_fd::~unique_fd() {
  if (fd_ >= 0) ::close(fd_);
}

int unique_fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void unique_fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool unique_fd::close_checked() {
  if (fd_ < 0) return false;
  int fd = release();
  // Linux releases the descriptor even when close fails, so no retry.
  return ::close(fd) == 0;
}

int open_for_reading(const std::string& path, bool follow_links) {
  // The status comes first so that a device is never opened at all; the
  // open itself does not wait either, and the descriptor is checked again
  // in case the name was replaced in between.
  struct stat status;
  const int got = follow_links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (got != 0 || !regular(status)) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || !regular(status) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool read_fully(int fd, unsigned char* data, std::size_t length, std::size_t& got) {
  got = 0;
  while (got < length) {
    std::size_t want = length - got < max_chunk ? length - got : max_chunk;
    ssize_t n = ::read(fd, data + got, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_fully(int fd, const unsigned char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    std::size_t want = length - done < max_chunk ? length - done : max_chunk;
    ssize_t n = ::write(fd, data + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string directory_part(const std::string& path) {
  std::string dir(path.size() + 1, '\0');
  dir_name(&dir[0], path.c_str());
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}
