// Small wrappers over the POSIX calls the file layer uses, so that every
// read and write is retried on interruption and checked in one place.
#pragma once

#include <cstddef>
#include <string>

// Owns one file descriptor and closes it unless release()d.
class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  ~unique_fd();
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  // Closes what it held and takes `fd` instead.
  void reset(int fd);
  // Closes now and reports whether close succeeded.
  bool close_checked();

 private:
  int fd_ = -1;
};

// Opens a regular file for reading (close-on-exec); -1 on failure. A path
// that names anything else (a FIFO, socket, device or directory) is refused
// at once, errno ENODEV or EISDIR: opening a FIFO for reading would wait for
// a writer that may never come. Every input file of vexl is opened here;
// with follow_links false a symbolic link at the path is refused as well.
int open_for_reading(const std::string& path, bool follow_links = true);

// Reads until `length` bytes arrived or the end of the file. Returns false
// on a read error; `got` holds the bytes that did arrive.
bool read_fully(int fd, unsigned char* data, std::size_t length, std::size_t& got);

// Writes all `length` bytes; false on any failure (a full disk included).
bool write_fully(int fd, const unsigned char* data, std::size_t length);

// The path up to and including its last '/'; empty when it has none.
std::string directory_part(const std::string& path);
