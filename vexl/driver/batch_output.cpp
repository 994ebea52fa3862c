#include "vexl/driver/batch_output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "vexl/analysis/report_html.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/digest/time_text.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/version.h"
#include "vexl/files/seen_files.h"

namespace {

// Static, so that exit_program, which ends the process through the normal
// exit, still closes them and nothing already written is lost.
std::ofstream null_stream;
std::ofstream saveren_file;
std::ofstream list_stream;

constexpr std::size_t name_room = 65536;  // room for one database-derived name

void mark_as_own(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) seen_before(status);
}

std::string current_dir_with_slash() {
  char* cwd = current_dir();
  std::string dir = cwd;
  delete[] cwd;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string time_stamp() {
  char stamp[32] = "";
  append_time_stamp(stamp);
  return stamp;
}

// A global text buffer holding text, with room to extend it by one name.
char* text_buffer(const std::string& text) {
  char* buffer = new char[text.size() + name_room];
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

}  // namespace

std::ostream& null_sink() {
  if (!null_stream.is_open()) null_stream.open("/dev/null");
  return null_stream;
}

void make_sort_root() {
  std::string dir = current_dir_with_slash();
  if (options.sort_dir_arg == nullptr)
    dir += "VEXL " + time_stamp();
  else if (options.sort_dir_arg[0] == '/')
    dir = options.sort_dir_arg;
  else
    dir += options.sort_dir_arg;
  if (::mkdir(dir.c_str(), 0777) != 0) {
    const int error = errno;
    std::cerr << "Not able to create " << dir << " for sorting.\n";
    if (error == EEXIST) std::cerr << dir << " already exists.\n";
    exit_program(exit_output_failed);
  }
  mark_as_own(dir);
  sort_dir = text_buffer(dir + "/");
}

void make_split_dir() {
  const std::string dir =
      options.sort_flags != 0 ? std::string(sort_dir) + "Split" : current_dir_with_slash() + "Split " + time_stamp();
  if (::mkdir(dir.c_str(), 0777) != 0) {
    std::cerr << "Not able to create a directory for spliting.\n";
    exit_program(exit_output_failed);
  }
  mark_as_own(dir);
  split_dir = text_buffer(dir + "/");
}

void open_saveren_script() {
  saveren_file.open("saveren.bat", std::ios::out | std::ios::trunc);
  if (!saveren_file) {
    std::cerr << "Couldn't create/open save rename file" << std::endl;
    exit_program(exit_output_failed);
  }
  saveren_file << std::unitbuf << "#/bin/sh\n";
  ::chmod("saveren.bat", 0755);
  mark_as_own("saveren.bat");
  saveren_stream = &saveren_file;
}

void open_list_file() {
  list_stream.open("sneslist.txt", std::ios::out | std::ios::trunc);
  if (!list_stream) {
    std::cerr << "Error creating sneslist.txt" << std::endl;
    exit_program(exit_output_failed);
  }
  list_stream << "Quarn's SNES ROM Tools v" << version_text << "\n\n" << std::flush;
  mark_as_own("sneslist.txt");
}

std::ostream& list_file() { return list_stream; }

void close_list_file() { list_stream.close(); }

void open_log_file() {
  const char* name = "vexllog.txt";
  const char* first = "";
  std::string title;
  switch (options.info_mode) {
    case 4:
      name = "vexllog.xml";
      break;
    case 5:
      name = "vexllog.csv";
      break;
    case 3:
      name = "vexllog.htm";
      break;
    default:
      title = std::string("Quarn's SNES ROM Tools v") + version_text + "\n\n";
      break;
  }
  first = title.c_str();
  std::cout.flush();
  if (std::freopen(name, "w", stdout) == nullptr) {
    // Standard output is gone with the failed re-open: the report would go
    // nowhere, so the run ends here like for the other output files.
    std::cerr << "Error creating " << name << std::endl;
    exit_program(exit_output_failed);
  }
  mark_as_own(name);
  if (options.info_mode == 3)
    write_html_log_heading(std::cout);
  else
    std::cout << first;
}

void close_batch_outputs() {
  if (null_stream.is_open()) null_stream.close();
  if (saveren_file.is_open()) saveren_file.close();
  saveren_stream = nullptr;
}
