// The one way a file is written: the new contents go into a fresh file with
// a temporary name beside the target, which takes the target's name by a
// rename only once every write, the flush to disk and the close have
// succeeded. Until then any file at the target stays whole; a new file that
// is not committed is removed. Every failure throws
// file_errors::write_failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vexl/files/posix_io.h"

class replacement_file {
 public:
  // Creates the new file in the target's directory (through a symbolic
  // link, beside the file it points to), with the target's owner and
  // permission bits when the target exists. A target that exists and is no
  // regular file is refused.
  // With stands_for, the new file stands in for that file under a name of
  // its own (a change of container): it gets stands_for's owner and
  // permission bits, a link at target is not followed, and commit() never
  // replaces anything there, as commit_new().
  explicit replacement_file(const std::string& target, const std::string& stands_for = std::string());
  ~replacement_file();
  replacement_file(const replacement_file&) = delete;
  replacement_file& operator=(const replacement_file&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& new_path() const { return temp_; }

  // Appends at the current position.
  void write(const unsigned char* data, std::size_t length);
  // Overwrites bytes already written; the position stays.
  void write_at(std::uint64_t offset, const unsigned char* data, std::size_t length);
  std::uint64_t position() const { return position_; }

  // Flushes, closes and renames the new file over the target (never over
  // anything for a file standing in for another), then syncs the target's
  // folder so that the name lasts. On failure the new file is removed; when
  // only the folder's sync fails, a new name is removed again, while a
  // target already replaced holds the new contents.
  void commit();
  // The same, but never over anything: when the target's name is taken by
  // then, the new file is removed and write_failed thrown.
  void commit_new();
  // Closes and removes the new file; the target is left as it was.
  void discard();

 private:
  void publish(bool may_replace);

  std::string target_;
  std::string temp_;
  unique_fd fd_;
  std::uint64_t position_ = 0;
  bool committed_ = false;
  bool fresh_name_ = false;
};

// Makes the names in folder dir ("" for the current one) last: opens it
// and syncs it. False, with errno, when it cannot be opened or the sync
// fails; a file system that cannot sync a folder (EINVAL) counts as done.
bool sync_directory(const std::string& dir);

// Renames without ever replacing what is at new_path; false, errno EEXIST,
// when something is there.
bool rename_no_replace(const std::string& old_path, const std::string& new_path);

// Whether a file name (without directory) is one of the temporary names
// above, which a directory walk passes over.
bool is_temporary_name(const char* name);
