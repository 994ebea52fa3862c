#include "vexl/files/file_actions.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/posix_io.h"

namespace {

// Renames without ever replacing what is at new_path. Where the file system
// cannot do that in one step, a test for the new name comes first.
bool rename_no_replace(const std::string& old_path, const std::string& new_path) {
  if (renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat st;
  if (lstat(new_path.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(old_path.c_str(), new_path.c_str()) == 0;
}

// Removes the target again unless the copy completed.
struct partial_target {
  const std::string& path;
  bool keep = false;
  ~partial_target() {
    if (!keep) ::unlink(path.c_str());
  }
};

}  // namespace

bool dir_writable(const std::string& path) {
  std::string dir = directory_part(path);
  if (dir.empty()) dir = ".";
  return ::access(dir.c_str(), W_OK) == 0;
}

bool remove_if_dir_writable(const std::string& path) {
  return dir_writable(path) && ::unlink(path.c_str()) == 0;
}

bool rename_if_absent(const std::string& old_path, const std::string& new_path) {
  return rename_no_replace(old_path, new_path);
}

bool make_writable(const std::string& path) {
  if (::access(path.c_str(), W_OK) == 0) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

void copy_file(const std::string& source, const std::string& target) {
  unique_fd in(open_for_reading(source));
  if (!in.valid()) throw file_errors::cannot_open;

  int fd;
  do {
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw file_errors::copy_target_failed;  // an existing target is never replaced
  unique_fd out(fd);
  partial_target guard{target};

  unsigned char* buffer = load_buffer.data;
  std::size_t room = load_buffer.capacity;
  std::unique_ptr<unsigned char[]> own;
  if (buffer == nullptr || room == 0) {
    room = 64 * 1024;
    own.reset(new unsigned char[room]);
    buffer = own.get();
  }

  off_t copied = 0;
  for (;;) {
    ssize_t n = ::read(in.get(), buffer, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw file_errors::copy_target_failed;
    if (n == 0) break;
    if (!write_fully(out.get(), buffer, static_cast<std::size_t>(n))) throw file_errors::copy_target_failed;
    copied += n;
  }
  struct stat src, dst;
  if (::fstat(in.get(), &src) != 0 || ::fstat(out.get(), &dst) != 0 || src.st_size != copied || dst.st_size != copied)
    throw file_errors::copy_target_failed;
  if (::fsync(out.get()) != 0 && errno != EINVAL) throw file_errors::copy_target_failed;
  if (!out.close_checked()) throw file_errors::copy_target_failed;
  guard.keep = true;
}

void move_file(const std::string& source, const std::string& target) {
  if (rename_no_replace(source, target)) return;
  if (errno == EEXIST || errno == ENOTEMPTY) throw file_errors::copy_target_failed;

  // Another file system, or a rename that is not allowed: copy, then remove.
  struct stat st;
  bool have_mode = ::stat(source.c_str(), &st) == 0;
  copy_file(source, target);
  if (have_mode && ::chmod(target.c_str(), st.st_mode & 07777) != 0) {
    // The copy is whole; its permission bits are secondary.
  }
  if (dir_writable(source) && ::unlink(source.c_str()) == 0) return;
  throw file_errors::source_not_removed;
}
