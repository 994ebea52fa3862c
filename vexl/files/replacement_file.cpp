#include "vexl/files/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "vexl/files/file_errors.h"

namespace {

std::string fresh_suffix() {
  static std::mt19937_64 gen{std::random_device{}() ^ static_cast<unsigned long>(getpid())};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int i = 0; i < 10; ++i) s += letters[gen() % (sizeof letters - 1)];
  return s;
}

// A link is followed so that the file it names is the one updated and the
// link itself stays.
std::string resolve_link(const std::string& target) {
  struct stat st;
  if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char resolved[PATH_MAX];
  if (realpath(target.c_str(), resolved) == nullptr) return target;
  return resolved;
}

void sync_directory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // makes the rename durable; the data itself is already synced
  ::close(fd);
}

}  // namespace

replacement_file::replacement_file(const std::string& target) : target_(resolve_link(target)) {
  std::string dir = directory_part(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = dir + ".vexl-" + fresh_suffix() + ".tmp";
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp_ = candidate;
      fd_.reset(fd);
      break;
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  if (!fd_.valid()) throw file_errors::write_failed;

  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Owner first: a change of owner may clear mode bits.
    if (st.st_uid != geteuid() || st.st_gid != getegid())
      if (fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
        // Not permitted for an ordinary user: the file becomes theirs.
      }
    if (fchmod(fd_.get(), st.st_mode & 07777) != 0) {
      // Keeps the creation mode; the data matter more than the bits.
    }
  }
}

replacement_file::~replacement_file() {
  if (committed_) return;
  fd_.close_checked();
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void replacement_file::write(const unsigned char* data, std::size_t length) {
  if (!write_fully(fd_.get(), data, length)) throw file_errors::write_failed;
}

void replacement_file::commit() {
  if (::fsync(fd_.get()) != 0 && errno != EINVAL) throw file_errors::write_failed;
  if (!fd_.close_checked()) throw file_errors::write_failed;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw file_errors::write_failed;
  committed_ = true;
  sync_directory(directory_part(target_));
}
