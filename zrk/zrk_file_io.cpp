/*
 * Wraps the archive's input and output files: input_file reads from a POSIX descriptor at absolute
 * offsets, and output_file passes writes on to a replacement_file. Failures from the file layer
 * become zrk_errors. Once a commit fails or discard is called, output_file holds no file, and
 * every later write or commit throws.
 */
#include "zrk/zrk_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "vexl/files/file_errors.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"
#include "zrk/zrk_format.h"

namespace ZRK {

input_file::input_file(const char* path) {
  // Regular files only, opened without waiting (a FIFO has no writer).
  fd_ = open_for_reading(path);
  if (fd_ < 0) throw zrk_errors::cannot_open;
  struct stat st;
  // The constructor is about to throw, so no destructor runs; the descriptor must be closed here
  // or it leaks.
  if (fstat(fd_, &st) != 0) {
    ::close(fd_);
    throw zrk_errors::cannot_open;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

input_file::~input_file() { ::close(fd_); }

bool input_file::read_at(std::uint64_t offset, void* buffer, std::size_t length) const {
  unsigned char* to = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    // An offset above LLONG_MAX cannot be passed as off_t without turning negative, so the read
    // fails instead.
    if (offset > static_cast<std::uint64_t>(LLONG_MAX)) return false;
    ssize_t n = ::pread(fd_, to, length, static_cast<off_t>(offset));
    // An interrupted call is retried at the same offset.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means end of file before `length` bytes, so a short file fails rather than
    // yielding a partial buffer.
    if (n <= 0) return false;
    // A partial read continues where it stopped: asking for 100 bytes and getting 60 loops again
    // for the remaining 40 at offset + 60.
    to += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

output_file::output_file(const char* target, const std::string& stands_for) {
  try {
    file_.reset(new replacement_file(target, stands_for));
  } catch (file_errors) {
    throw zrk_errors::cannot_create;
  }
}

output_file::~output_file() = default;

void output_file::write(const void* data, std::size_t length) {
  if (!file_) throw zrk_errors::cannot_create;
  try {
    file_->write(static_cast<const unsigned char*>(data), length);
  } catch (file_errors) {
    throw zrk_errors::cannot_create;
  }
}

void output_file::write_at(std::uint64_t offset, const void* data, std::size_t length) {
  if (!file_) throw zrk_errors::cannot_create;
  try {
    file_->write_at(offset, static_cast<const unsigned char*>(data), length);
  } catch (file_errors) {
    throw zrk_errors::cannot_create;
  }
}

std::uint64_t output_file::position() const { return file_ ? file_->position() : 0; }

void output_file::commit() {
  if (!file_) throw zrk_errors::cannot_create;
  try {
    file_->commit();
  } catch (file_errors) {
    // Dropping the file after a failed commit makes later writes and commits throw.
    file_.reset();
    throw zrk_errors::cannot_create;
  }
}

// Resetting an already empty pointer does nothing, so discard may be called repeatedly.
void output_file::discard() { file_.reset(); }

}  // namespace ZRK
