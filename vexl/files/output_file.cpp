#include "vexl/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int output_flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Removes what stands at the name so that a new file can take its place.
bool clear_name(const char* path) { return ::unlink(path) == 0 || errno == ENOENT; }

}  // namespace

int open_output_file(const std::string& path) {
  const char* name = path.c_str();
  // Each round either makes the file or removes one thing in its way; a
  // name that keeps changing under the run is given up on.
  for (int round = 0; round < 4; ++round) {
    const int fd = open_retrying(name, output_flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;

    struct stat status;
    if (::lstat(name, &status) != 0) {
      if (errno == ENOENT) continue;
      return -1;
    }
    if (S_ISLNK(status.st_mode)) {
      if (!clear_name(name)) return -1;
      continue;
    }
    if (!S_ISREG(status.st_mode)) {
      errno = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
      return -1;
    }
    // The decision is taken on what was really opened: O_NOFOLLOW refuses
    // a link put there since, O_NONBLOCK a FIFO's wait for a reader.
    const int existing = open_retrying(name, output_flags | O_NONBLOCK);
    if (existing < 0) {
      if (errno == ELOOP || errno == ENOENT) continue;
      return -1;
    }
    struct stat opened;
    if (::fstat(existing, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(existing);
      errno = ENODEV;
      return -1;
    }
    if (opened.st_nlink > 1) {
      // Emptying it would empty the file under its other name as well.
      ::close(existing);
      if (!clear_name(name)) return -1;
      continue;
    }
    const int flags = ::fcntl(existing, F_GETFL);
    if (flags < 0 || ::fcntl(existing, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(existing, 0) != 0) {
      const int error = errno;
      ::close(existing);
      errno = error;
      return -1;
    }
    return existing;
  }
  errno = EEXIST;
  return -1;
}
