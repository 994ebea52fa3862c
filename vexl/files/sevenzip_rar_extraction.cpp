#include "vexl/files/sevenzip_rar_extraction.h"

#include <unistd.h>

#include <memory>

#include "vexl/digest/path_helpers.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/outside_program.h"
#include "vexl/files/plain_file.h"
#include "vexl/files/posix_io.h"

namespace {

// In a set-user-id vexl the outside program runs as the real user, so the
// private directory must be that user's too, or the program could not write
// into it. While this lives the effective user is the real one: the
// directory, the extracted file and their removal all belong to the user who
// started vexl, who could read the archive anyway.
class as_real_user {
 public:
  as_real_user() : effective_(geteuid()) {
    if (effective_ == getuid()) return;
    if (seteuid(getuid()) != 0) throw file_errors::extraction_failed;
    switched_ = true;
  }
  ~as_real_user() {
    // Should taking the rights back fail, vexl goes on with fewer rights.
    if (switched_ && seteuid(effective_) != 0) {
    }
  }
  as_real_user(const as_real_user&) = delete;
  as_real_user& operator=(const as_real_user&) = delete;

 private:
  uid_t effective_;
  bool switched_ = false;
};

class extraction_dir {
 public:
  extraction_dir() : path_(make_extraction_dir()) {
    if (path_.empty()) throw file_errors::extraction_failed;
  }
  ~extraction_dir() { remove_extraction_dir(path_); }
  extraction_dir(const extraction_dir&) = delete;
  extraction_dir& operator=(const extraction_dir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A name the extracted file can have inside the directory: one path
// component that is neither "." nor "..".
bool usable_base(const std::string& base) {
  return !base.empty() && base != "." && base != ".." && base.find('/') == std::string::npos &&
         base.find('\0') == std::string::npos;
}

}  // namespace

bool better_member(std::uint64_t size, std::uint64_t best_size) {
  return size > best_size && image_size_refusal(size) == file_errors::none;
}

std::string absolute_archive_path(const std::string& path) {
  std::unique_ptr<char[]> absolute(real_path(path.c_str()));
  if (!absolute) throw file_errors::extraction_failed;
  return absolute.get();
}

rom_file load_extracted_member(const std::vector<std::string>& arguments, const std::string& member_name) {
  // base_name stops at a NUL, so a name holding one is refused here whole.
  if (member_name.find('\0') != std::string::npos) throw file_errors::extraction_failed;
  const std::string base = base_name(member_name.c_str());
  if (!usable_base(base) || arguments.empty()) throw file_errors::extraction_failed;

  as_real_user user;
  extraction_dir dir;
  const int status = run_and_wait(arguments[0], arguments, dir.path());
  if (status < 0 || status > 1) throw file_errors::extraction_failed;

  // The archive decides what lands in the directory: a link there would
  // point the read anywhere, and a FIFO would block the open.
  const std::string extracted = dir.path() + "/" + base;
  unique_fd file(open_for_reading(extracted, false));
  if (!file.valid()) throw file_errors::cannot_open;
  rom_file rom = read_open_plain_file(file, extracted, true);
  // The member was chosen for its size above 0: an empty file is what a
  // failed extraction leaves, whatever the status said.
  if (rom.size == 0) throw file_errors::extraction_failed;
  return rom;
}
