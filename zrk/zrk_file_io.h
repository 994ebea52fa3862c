// The archive files themselves. Input is read at absolute offsets, every
// read checked for its whole length. Output goes into a new file beside the
// target, which replaces the target by a rename only once everything was
// written, flushed and closed: until then any existing file at the target
// stays whole, and a new file that is not committed is removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class replacement_file;

namespace ZRK {

class input_file {
 public:
  // Throws zrk_errors::cannot_open when path is no readable regular file.
  explicit input_file(const char* path);
  ~input_file();
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  std::uint64_t size() const { return size_; }
  // True when all `length` bytes at `offset` were read.
  bool read_at(std::uint64_t offset, void* buffer, std::size_t length) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The archive being written, through the file layer's one writer of new
// files (see vexl/files/replacement_file.h): a link is followed, an existing
// file at the target stays whole until commit, and an uncommitted file is
// removed. Every failure throws zrk_errors::cannot_create.
class output_file {
 public:
  // stands_for: a file of a name of its own (see replacement_file).
  explicit output_file(const char* target, const std::string& stands_for = std::string());
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  void write(const void* data, std::size_t length);
  void write_at(std::uint64_t offset, const void* data, std::size_t length);
  std::uint64_t position() const;

  // Flushes to disk, closes and renames over the target.
  void commit();
  // Closes and removes the new file; the target is left as it was.
  void discard();

 private:
  std::unique_ptr<replacement_file> file_;
};

}  // namespace ZRK
