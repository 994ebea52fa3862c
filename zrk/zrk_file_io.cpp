#include "zrk/zrk_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "zrk/zrk_format.h"

namespace ZRK {

namespace {

std::string fresh_suffix() {
  static std::mt19937_64 gen{std::random_device{}() ^ static_cast<unsigned long>(getpid())};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int i = 0; i < 10; ++i) s += letters[gen() % (sizeof letters - 1)];
  return s;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A link is followed so that the file it names is the one replaced.
std::string resolve_link(const std::string& target) {
  struct stat st;
  if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char resolved[PATH_MAX];
  if (realpath(target.c_str(), resolved) == nullptr) return target;
  return resolved;
}

bool close_checked(int& fd) {
  if (fd < 0) return true;
  int r = ::close(fd);
  fd = -1;
  return r == 0 || errno == EINTR;
}

}  // namespace

input_file::input_file(const char* path) {
  // Anything but a regular file is refused before it is opened (a device's
  // open can do things); without O_NONBLOCK a FIFO put in its place since
  // would hold the open until a writer came.
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) throw zrk_errors::cannot_open;
  fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw zrk_errors::cannot_open;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw zrk_errors::cannot_open;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

input_file::~input_file() { ::close(fd_); }

bool input_file::read_at(std::uint64_t offset, void* buffer, std::size_t length) const {
  unsigned char* to = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return false;
    ssize_t n = ::pread(fd_, to, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    to += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

output_file::output_file(const char* target) : target_(resolve_link(target)) {
  std::string dir = directory_of(target_);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    std::string candidate = dir + ".vexl-" + fresh_suffix() + ".tmp";
    fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) temp_ = candidate;
    else if (errno != EEXIST && errno != EINTR) break;
  }
  if (fd_ < 0) throw zrk_errors::cannot_create;

  struct stat st;
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // A directory or a device is never replaced by an archive.
      discard();
      throw zrk_errors::cannot_create;
    }
    // Owner first: a change of owner may clear mode bits. Either may be
    // refused to an ordinary user; the archive then is theirs.
    if (st.st_uid != geteuid() || st.st_gid != getegid())
      if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
      }
    if (fchmod(fd_, st.st_mode & 07777) != 0) {
    }
  }
}

output_file::~output_file() {
  if (!committed_) discard();
}

void output_file::write(const void* data, std::size_t length) {
  write_at(position_, data, length);
  position_ += length;
}

void output_file::write_at(std::uint64_t offset, const void* data, std::size_t length) {
  if (fd_ < 0) throw zrk_errors::cannot_create;
  const unsigned char* from = static_cast<const unsigned char*>(data);
  while (length > 0) {
    ssize_t n = ::pwrite(fd_, from, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw zrk_errors::cannot_create;  // a full disk included
    from += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
}

void output_file::commit() {
  bool ok = fd_ >= 0 && (::fsync(fd_) == 0 || errno == EINVAL);
  ok = close_checked(fd_) && ok;
  ok = ok && ::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    discard();
    throw zrk_errors::cannot_create;
  }
  committed_ = true;
  // Makes the rename itself durable.
  std::string dir = directory_of(target_);
  int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

void output_file::discard() {
  close_checked(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace ZRK
