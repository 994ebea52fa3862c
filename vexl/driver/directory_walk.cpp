#include "vexl/driver/directory_walk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "vexl/digest/path_helpers.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/interrupt_guard.h"
#include "vexl/driver/pipeline.h"
#include "vexl/files/replacement_file.h"
#include "vexl/files/seen_files.h"

namespace {

void progress(const char* line) {
  if (options.stdin_filenames) std::cout << line << std::flush;
}

struct dir_closer {
  DIR* d;
  ~dir_closer() { closedir(d); }
};

// Reads the current directory: subdirectories not met before are queued,
// everything else is a file to handle. False when an interrupt cut the
// listing short.
bool list_current_dir(std::vector<std::string>& files) {
  DIR* d = opendir(".");
  if (d == nullptr) return true;
  dir_closer closer{d};
  const std::string prefix =
      std::string(walk_dir) + (walk_dir[0] != '\0' && walk_dir[std::strlen(walk_dir) - 1] == '/' ? "" : "/");
  while (const dirent* entry = readdir(d)) {
    if (interrupted()) return false;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // A write cut short leaves its temporary file: never a ROM to handle.
    if (is_temporary_name(name)) continue;
    struct stat status;
    if (::stat(name, &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      // A link to a directory could lead anywhere, back up the tree too.
      struct stat link_status;
      if (::lstat(name, &link_status) != 0 || S_ISLNK(link_status.st_mode)) continue;
      if (seen_before(status)) continue;
      dir_queue.push_back(prefix + name);
    } else if (S_ISREG(status.st_mode)) {
      files.emplace_back(name);
    } else {
      continue;  // a pipe or device met on the walk would block or never end
    }
    progress("KP: maximum\n");
  }
  return true;
}

void back_to_start() {
  if (::chdir(start_dir) != 0) {
    *message_stream << "Error in directory structure" << std::endl;
    exit_program(exit_output_failed);
  }
}

}  // namespace

void walk_queued_directories() {
  while (!dir_queue.empty()) {
    if (interrupted()) return;
    const std::string dir = dir_queue.front();
    dir_queue.pop_front();
    progress("KP: value\n");

    if (::chdir(dir.c_str()) != 0) {
      *message_stream << "Could not enter directory " << dir << std::endl;
      continue;
    }
    delete[] walk_dir;
    walk_dir = nullptr;
    try {
      walk_dir = current_dir();
    } catch (const std::system_error&) {
      *message_stream << "Could not enter directory " << dir << std::endl;
      back_to_start();
      continue;
    }

    std::vector<std::string> files;
    const bool whole = list_current_dir(files);
    if (whole) {
      for (const std::string& name : files) {
        if (interrupted()) break;
        process_path(name);
        progress("KP: value\n");
      }
    }
    back_to_start();
    if (!whole) return;
  }
}
