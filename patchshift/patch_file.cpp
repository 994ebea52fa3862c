#include "patchshift/patch_file.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace patchshift {
namespace {

bool read_all(int fd, std::vector<unsigned char>& data) {
  unsigned char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.insert(data.end(), chunk, chunk + got);
  }
}

bool write_all(int fd, const std::vector<unsigned char>& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put = write(fd, data.data() + done, data.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

void write_failed(const std::string& path, int error) {
  std::cerr << "Could not write " << path << ": " << std::strerror(error)
            << "; the patch is left unchanged." << std::endl;
}

}  // namespace

int read_patch(const std::string& path, ips_patch& patch) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::cerr << "Could not open " << path << std::endl;
    return 1;
  }
  patch.bytes.clear();
  const bool complete = read_all(fd, patch.bytes);
  const int error = errno;
  close(fd);
  if (!complete) {
    std::cerr << "Could not read " << path << ": " << std::strerror(error) << std::endl;
    return 1;
  }

  std::string problem;
  switch (parse_patch(patch, problem)) {
    case parse_ok:
      return 0;
    case parse_not_ips:
      std::cerr << "Not an IPS patch (no \"PATCH\" header), left unchanged: " << path << std::endl;
      return 2;
    case parse_truncated:
      break;
  }
  std::cerr << "Damaged IPS patch (" << problem << "), left unchanged: " << path << std::endl;
  return 3;
}

int write_patch(const std::string& path, const ips_patch& patch) {
  std::vector<unsigned char> out;
  std::string problem;
  if (!encode_patch(patch, out, problem)) {
    std::cerr << "Cannot shift " << path << ": " << problem << "; the patch is left unchanged."
              << std::endl;
    return 2;
  }

  // The new patch is written beside the old one and takes its place only
  // when complete, so a full disk or a crash never leaves half a patch.
  // A symbolic link stays a link: the file it points to is replaced.
  char resolved[PATH_MAX];
  struct stat st;
  if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0) {
    std::cerr << "Could not open " << path << std::endl;
    return 1;
  }
  std::vector<char> dir_copy(resolved, resolved + std::strlen(resolved) + 1);
  std::vector<char> name_copy(dir_copy);
  const std::string target = resolved;
  std::string temp = std::string(dirname(dir_copy.data())) + "/." + basename(name_copy.data()) + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    std::cerr << "Could not open " << path << ": no new file can be made in its folder ("
              << std::strerror(errno) << "); the patch is left unchanged." << std::endl;
    return 1;
  }
  // Keep the owner and permissions the patch had.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only root may give a file away; an ordinary user's new file is theirs anyway.
  }
  bool ok = fchmod(fd, st.st_mode & 07777) == 0 && write_all(fd, out) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    write_failed(path, error);
    return 1;
  }
  return 0;
}

}  // namespace patchshift
