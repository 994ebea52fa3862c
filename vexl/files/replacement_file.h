// Writing an image back without ever losing the file it replaces: the new
// contents go into a fresh file beside the target, which takes the target's
// place by a rename only once every write, the flush to disk and the close
// have succeeded. Until then the old file stays whole; on failure the new
// file is removed and file_errors::write_failed is thrown.
#pragma once

#include <cstddef>
#include <string>

#include "vexl/files/posix_io.h"

class replacement_file {
 public:
  // Creates the new file in the target's directory (through a symbolic
  // link, beside the file it points to), with the target's permission bits
  // when the target exists.
  explicit replacement_file(const std::string& target);
  ~replacement_file();
  replacement_file(const replacement_file&) = delete;
  replacement_file& operator=(const replacement_file&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& new_path() const { return temp_; }

  void write(const unsigned char* data, std::size_t length);

  // Flushes, closes and renames the new file over the target.
  void commit();

 private:
  std::string target_;
  std::string temp_;
  unique_fd fd_;
  bool committed_ = false;
};
