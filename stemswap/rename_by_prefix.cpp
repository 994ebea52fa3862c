#include "stemswap/rename_by_prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace stemswap {
namespace {

void send(report_function report, std::ostringstream& message) {
  if (report != nullptr) report(message);
}

// The whole matching part of the listing is read before the first rename, so
// a name this run creates in the same directory is never matched again
// (stemswap file1 file10 must not go on to file100).
bool list_matches(const std::string& dir, const std::string& stem, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* entry = readdir(d)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length > stem.size() && std::memcmp(entry->d_name, stem.data(), stem.size()) == 0)
      names.emplace_back(entry->d_name, length);
  }
  closedir(d);
  return true;
}

// The path of a listed entry. The old base followed by the rest of the name
// names that entry only when the base ends with the stem itself; a base such
// as "a/" lists "." for the stem "a", and "a/" + "bc" would name a file that
// was never listed, so the entry is then reached through its directory.
std::string listed_path(const char* old_base, const std::string& dir, const std::string& stem,
                        const std::string& name) {
  const std::string base(old_base);
  const std::size_t slash = base.rfind('/');
  const std::string last = slash == std::string::npos ? base : base.substr(slash + 1);
  if (last == stem) return base + name.substr(stem.size());
  if (dir == ".") return name;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Renames without ever replacing what exists at to, even when it appears
// between the check and the rename. Returns 0, EEXIST or another errno.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // File systems without the no-replace flag: the check before the call is
  // all there is.
  if (error == EINVAL || error == ENOSYS) return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  return error;
}

}  // namespace

void rename_by_prefix(const char* old_base, const char* new_base, report_function report) {
  // basename("") is ".", which would take every hidden file for the family
  // of an empty stem.
  if (*old_base == '\0') {
    std::ostringstream message;
    message << "Nothing renamed: the old path base is empty.";
    send(report, message);
    return;
  }
  // dirname and basename may write into their argument: each gets a copy.
  const std::size_t base_length = std::strlen(old_base);
  std::vector<char> dir_copy(old_base, old_base + base_length + 1);
  std::vector<char> stem_copy(old_base, old_base + base_length + 1);
  const std::string dir = dirname(dir_copy.data());
  const std::string stem = basename(stem_copy.data());

  std::vector<std::string> names;
  if (!list_matches(dir, stem, names)) {
    const int error = errno;
    std::ostringstream message;
    message << "Could not open directory '" << dir << "': " << std::strerror(error) << ".";
    send(report, message);
    return;
  }

  for (const std::string& name : names) {
    const std::string rest = name.substr(stem.size());
    const std::string from = listed_path(old_base, dir, stem, name);
    const std::string to = std::string(new_base) + rest;

    std::ostringstream message;
    // lstat, so that a dangling symbolic link counts as an existing name too.
    struct stat st;
    int result = lstat(to.c_str(), &st) == 0 ? EEXIST : rename_no_replace(from, to);
    if (result == EEXIST)
      message << "Could not rename '" << from << "' to '" << to << "' because '" << to
              << "' already exists.";
    else if (result != 0)
      message << "Error renaming '" << from << "' to '" << to << "'.";
    else
      message << "Renamed '" << from << "' to '" << to << "'.";
    send(report, message);
  }
}

void print_report(std::ostringstream& message) {
  std::cout << message.str() << std::endl;
}

}  // namespace stemswap
