#include "vexl/files/replacement_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "vexl/files/file_errors.h"

namespace {

const char temp_prefix[] = ".vexl-";
const char temp_suffix[] = ".tmp";
constexpr std::size_t temp_letters = 10;

std::string fresh_suffix() {
  static std::mt19937_64 gen{std::random_device{}() ^ static_cast<unsigned long>(getpid())};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (std::size_t i = 0; i < temp_letters; ++i) s += letters[gen() % (sizeof letters - 1)];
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

// A new file with a temporary name in dir; -1 when none can be made.
int create_in(const std::string& dir, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = dir + temp_prefix + fresh_suffix() + temp_suffix;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) break;
  }
  return -1;
}

// Gives the new file the owner and permission bits of the file it stands
// for. False when that file exists and is no regular file.
bool take_over_attributes(int fd, const std::string& model) {
  struct stat st;
  if (stat(model.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  // Owner first: a change of owner may clear mode bits. Either may be
  // refused to an ordinary user; the file then is theirs.
  if (st.st_uid != geteuid() || st.st_gid != getegid())
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
  if (fchmod(fd, st.st_mode & 07777) != 0) {
    // Keeps the creation mode; the data matter more than the bits.
  }
  return true;
}

}  // namespace

// A file standing in for another takes its name as it stands: a link
// there is something else's, which the commit leaves alone.
replacement_file::replacement_file(const std::string& target, const std::string& stands_for)
    : target_(stands_for.empty() ? resolve_link(target) : target), fresh_name_(!stands_for.empty()) {
  fd_.reset(create_in(directory_part(target_), temp_));
  if (!fd_.valid()) throw file_errors::write_failed;
  if (!take_over_attributes(fd_.get(), fresh_name_ ? stands_for : target_)) {
    // A directory or a device is never replaced by a file.
    discard();
    throw file_errors::write_failed;
  }
}

replacement_file::~replacement_file() {
  if (!committed_) discard();
}

void replacement_file::write(const unsigned char* data, std::size_t length) {
  write_at(position_, data, length);
  position_ += length;
}

void replacement_file::write_at(std::uint64_t offset, const unsigned char* data, std::size_t length) {
  if (!fd_.valid()) throw file_errors::write_failed;
  while (length > 0) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) throw file_errors::write_failed;
    ssize_t n = ::pwrite(fd_.get(), data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw file_errors::write_failed;  // a full disk included
    data += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
}

void replacement_file::commit() { publish(!fresh_name_); }

void replacement_file::commit_new() { publish(false); }

void replacement_file::publish(bool may_replace) {
  bool ok = fd_.valid() && (::fsync(fd_.get()) == 0 || errno == EINVAL);
  ok = fd_.close_checked() && ok;
  ok = ok && (may_replace ? ::rename(temp_.c_str(), target_.c_str()) == 0 : rename_no_replace(temp_, target_));
  if (!ok) {
    discard();
    throw file_errors::write_failed;
  }
  committed_ = true;
  // The name is given, but until the folder is synced a crash may take it
  // back: no success yet. A new name is removed again, so the old file,
  // which its caller keeps, stays the only copy; a replaced file cannot be
  // given back.
  if (!sync_directory(directory_part(target_))) {
    if (!may_replace) ::unlink(target_.c_str());
    throw file_errors::write_failed;
  }
}

void replacement_file::discard() {
  if (fd_.valid()) fd_.close_checked();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool sync_directory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot sync a folder at all has nothing to make
  // durable this way.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

bool rename_no_replace(const std::string& old_path, const std::string& new_path) {
  if (renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // The file system cannot refuse in one step: a test for the name first.
  struct stat st;
  if (lstat(new_path.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(old_path.c_str(), new_path.c_str()) == 0;
}

bool is_temporary_name(const char* name) {
  const std::size_t length = std::strlen(name);
  const std::size_t prefix = sizeof temp_prefix - 1, suffix = sizeof temp_suffix - 1;
  return length == prefix + temp_letters + suffix && std::strncmp(name, temp_prefix, prefix) == 0 &&
         std::strcmp(name + length - suffix, temp_suffix) == 0;
}
