#include "vexl/files/file_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"

bool dir_writable(const std::string& path) {
  std::string dir = directory_part(path);
  if (dir.empty()) dir = ".";
  return ::access(dir.c_str(), W_OK) == 0;
}

bool remove_if_dir_writable(const std::string& path) {
  return dir_writable(path) && ::unlink(path.c_str()) == 0;
}

bool path_taken(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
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
  struct stat src, existing;
  if (::fstat(in.get(), &src) != 0) throw file_errors::cannot_open;
  // Nothing is copied toward a name that is taken; the commit checks again.
  if (::lstat(target.c_str(), &existing) == 0) throw file_errors::copy_target_failed;

  unsigned char* buffer = load_buffer.data;
  std::size_t room = load_buffer.capacity;
  std::unique_ptr<unsigned char[]> own;
  if (buffer == nullptr || room == 0) {
    room = 64 * 1024;
    own.reset(new unsigned char[room]);
    buffer = own.get();
  }

  try {
    // Written under a temporary name: a copy cut short never holds the
    // target's name.
    replacement_file out(target);
    if (::fchmod(out.fd(), src.st_mode & 07777) != 0) {
      // The data matter more than the bits.
    }
    for (;;) {
      ssize_t n = ::read(in.get(), buffer, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw file_errors::copy_target_failed;
      if (n == 0) break;
      out.write(buffer, static_cast<std::size_t>(n));
    }
    // A source that changed size while it was read is no whole copy.
    if (::fstat(in.get(), &src) != 0 || out.position() != static_cast<std::uint64_t>(src.st_size))
      throw file_errors::copy_target_failed;
    out.commit_new();
  } catch (file_errors) {
    throw file_errors::copy_target_failed;
  }
}

void move_file(const std::string& source, const std::string& target,
               const std::function<void()>& before_copy) {
  if (rename_no_replace(source, target)) return;
  if (errno == EEXIST || errno == ENOTEMPTY) throw file_errors::copy_target_failed;

  // Another file system, or a rename that is not allowed: copy, then remove.
  if (before_copy) before_copy();
  copy_file(source, target);
  if (dir_writable(source) && ::unlink(source.c_str()) == 0) return;
  throw file_errors::source_not_removed;
}
