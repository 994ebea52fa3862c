/*
 * Small POSIX path utilities. They split a path at its last '/', create a directory only when none
 * is there, and return the current or canonical path in a new[] buffer the caller frees with
 * delete[]. They also rewrite text so it can serve as a single path component. The functions share
 * no state and may be called in any order.
 */
#include "vexl/digest/path_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

const char* base_name(const char* path) {
  if (path == nullptr) return nullptr;
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Every byte is copied while scanning and the text is then cut just past the last '/'. For
// example, "a/b/c" copies five bytes, cut becomes 4, and the result is "a/b/"; a path with no '/'
// leaves cut at 0 and gives "".
void dir_name(char* destination, const char* path) {
  std::size_t cut = 0;
  std::size_t i = 0;
  if (path != nullptr) {
    for (; path[i] != '\0'; ++i) {
      destination[i] = path[i];
      if (path[i] == '/') cut = i + 1;
    }
  }
  destination[cut] = '\0';
}

bool make_dir_if_missing(const char* path, bool* made) {
  if (made != nullptr) *made = false;
  struct stat st;
  // A non-directory at path falls through to mkdir, which then fails, so the result is false.
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (mkdir(path, 0777) != 0) return false;
  if (made != nullptr) *made = true;
  return true;
}

char* current_dir() {
  std::size_t size = 4096;
  for (;;) {
    char* buffer = new char[size];
    if (getcwd(buffer, size) != nullptr) return buffer;
    const int error = errno;
    delete[] buffer;
    // Only a buffer that is too small is worth another try.
    if (error != ERANGE) throw std::system_error(error, std::generic_category(), "cannot name the current directory");
    // Each ERANGE retry frees the old buffer and grows the next one by 4096: 4096, 8192, 12288 and
    // so on.
    size += 4096;
  }
}

char* real_path(const char* path) {
  constexpr std::size_t size = 4096;
  // realpath may write up to PATH_MAX bytes into buffer, so this check keeps the fixed 4096-byte
  // buffer large enough.
  static_assert(PATH_MAX <= size, "realpath needs PATH_MAX characters");
  char* buffer = new (std::nothrow) char[size];
  if (buffer == nullptr) return nullptr;
  if (realpath(path, buffer) == nullptr) {
    delete[] buffer;
    return nullptr;
  }
  return buffer;
}

void to_forward_slashes(char* text) {
  for (; *text != '\0'; ++text)
    if (*text == '\\') *text = '/';
}

bool mend_path_component(std::string& text) {
  bool changed = false;
  for (char& c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7F) {
      c = '_';
      changed = true;
    }
  }
  // This runs after the byte pass and matches only the whole text "..", so a name like "a..b"
  // stays as it is.
  if (text == "..") {
    text = "__";
    changed = true;
  }
  return changed;
}
