#include "vexl/driver/batch_output.h"

#include <ext/stdio_filebuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "vexl/analysis/report_html.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/digest/time_text.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/version.h"
#include "vexl/files/output_file.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"
#include "vexl/files/seen_files.h"

namespace {

using descriptor_buffer = __gnu_cxx::stdio_filebuf<char>;

void mark_as_own(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) seen_before(status);
}

void mark_open_file_as_own(int fd) {
  struct stat status;
  if (::fstat(fd, &status) == 0) seen_before(status);
}

// A report file on a descriptor of open_output_file. Static, so that
// exit_program, which ends the process through the normal exit, still
// flushes and closes it and nothing already written is lost.
struct output_stream {
  std::unique_ptr<descriptor_buffer> buffer;
  std::ostream stream{nullptr};

  // False when the file cannot be made.
  bool open(const std::string& path) {
    const int fd = open_output_file(path);
    if (fd < 0) return false;
    buffer.reset(new descriptor_buffer(fd, std::ios::out));
    stream.rdbuf(buffer.get());
    mark_open_file_as_own(fd);
    return true;
  }
  bool is_open() const { return buffer != nullptr; }
  void close() {
    stream.flush();
    stream.rdbuf(nullptr);
    buffer.reset();
  }
};

std::ofstream null_stream;
output_stream saveren_file;
output_stream list_stream;

constexpr std::size_t name_room = 65536;  // room for one database-derived name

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
  // Files from other file systems are removed once moved in: the root's
  // name must last first.
  std::string named = dir;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  if (!sync_directory(directory_part(named))) {
    std::cerr << "Not able to create " << dir << " for sorting.\n";
    ::rmdir(dir.c_str());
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
  if (!saveren_file.open("saveren.bat")) {
    std::cerr << "Couldn't create/open save rename file" << std::endl;
    exit_program(exit_output_failed);
  }
  // The mode goes to the file made here, by its descriptor, never by name.
  (void)::fchmod(saveren_file.buffer->fd(), 0755);
  saveren_file.stream << std::unitbuf << "#/bin/sh\n";
  saveren_stream = &saveren_file.stream;
}

void open_list_file() {
  if (!list_stream.open("sneslist.txt")) {
    std::cerr << "Error creating sneslist.txt" << std::endl;
    exit_program(exit_output_failed);
  }
  list_stream.stream << title_line() << "\n\n" << std::flush;
}

std::ostream& list_file() { return list_stream.stream; }

void close_list_file() { list_stream.close(); }

void open_log_file() {
  const char* name = "vexllog.txt";
  const char* first = "";
  std::string title;
  switch (options.info_mode) {
    case info_xml:
      name = "vexllog.xml";
      break;
    case info_csv:
      name = "vexllog.csv";
      break;
    case info_html:
      name = "vexllog.htm";
      break;
    default:
      title = title_line() + "\n\n";
      break;
  }
  first = title.c_str();
  std::cout.flush();
  std::fflush(stdout);
  const int fd = open_output_file(name);
  if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
    // Without its log file the report would go nowhere, so the run ends
    // here like for the other output files.
    std::cerr << "Error creating " << name << std::endl;
    exit_program(exit_output_failed);
  }
  if (fd != STDOUT_FILENO) ::close(fd);
  // Standard output may have been a terminal: a file takes whole blocks.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  mark_open_file_as_own(STDOUT_FILENO);
  if (options.info_mode == info_html)
    write_html_log_heading(std::cout);
  else
    std::cout << first;
}

void close_batch_outputs() {
  if (null_stream.is_open()) null_stream.close();
  if (saveren_file.is_open()) saveren_file.close();
  saveren_stream = nullptr;
}
