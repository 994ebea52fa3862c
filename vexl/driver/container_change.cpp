#include "vexl/driver/container_change.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <new>
#include <ostream>

#include "vexl/driver/global_state.h"
#include "vexl/driver/pipeline.h"
#include "vexl/files/archive_members.h"
#include "vexl/files/file_actions.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/load_rom.h"
#include "vexl/files/seen_files.h"
#include "vexl/files/write_rom.h"

namespace {

// Points the loaders at a buffer of the same capacity for one load, and
// back at the shared one on every way out: current_rom.data points into
// that and must stay as it is.
class separate_load_buffer {
 public:
  separate_load_buffer() : saved_(load_buffer), buffer_(new (std::nothrow) unsigned char[saved_.capacity]) {
    if (buffer_ != nullptr) load_buffer.data = buffer_.get();
  }
  ~separate_load_buffer() { load_buffer = saved_; }
  separate_load_buffer(const separate_load_buffer&) = delete;
  separate_load_buffer& operator=(const separate_load_buffer&) = delete;

  bool ready() const { return buffer_ != nullptr && saved_.capacity != 0; }

 private:
  loader_buffer saved_;
  std::unique_ptr<unsigned char[]> buffer_;
};

bool holds_current_image(const std::string& path) {
  separate_load_buffer own;
  if (!own.ready()) return false;
  try {
    const rom_file found = load_rom_file(path);
    return found.type == written_container(current_rom.type) && found.size == current_rom.size &&
           found.size <= load_buffer.capacity && std::memcmp(found.data, current_rom.data, found.size) == 0 &&
           !holds_other_files(path, found.type);
  } catch (file_errors) {
    return false;  // unreadable, or no image at all: something else
  }
}

bool remove_old(const std::string& old_path, const std::string& final_path) {
  if (remove_if_dir_writable(old_path)) return true;
  *message_stream << "Error removing " << old_path << " after the conversion to " << final_path << std::endl;
  return false;
}

}  // namespace

bool holds_finished_conversion(const std::string& old_path, const std::string& final_path) {
  struct stat old_status, final_status;
  if (::stat(old_path.c_str(), &old_status) != 0 || ::lstat(final_path.c_str(), &final_status) != 0) return false;
  if (!S_ISREG(final_status.st_mode)) return false;
  // Two names of one file: removing the old one would remove the image.
  if (old_status.st_dev == final_status.st_dev && old_status.st_ino == final_status.st_ino) return false;
  return holds_current_image(final_path);
}

conversion_outcome convert_into(const std::string& old_path, const std::string& final_path) {
  conversion_outcome outcome{conversion_result::written};
  if (path_taken(final_path)) {
    // Only this very conversion, finished by a run cut short, counts as
    // done; anything else there stays as it is.
    if (!holds_finished_conversion(old_path, final_path)) return {conversion_result::name_taken};
    outcome.result = conversion_result::found_done;
  } else {
    rom_file rom = current_rom;
    rom.file_name = final_path;
    try {
      write_rom_file(rom, old_path);
    } catch (file_errors error) {
      // Taken while the new file was written: that file is left alone. The
      // conversion itself, there because its folder could not be synced
      // nor its name taken back, is a failed write: the next run settles it.
      if (error == file_errors::write_failed && path_taken(final_path) &&
          !holds_finished_conversion(old_path, final_path))
        return {conversion_result::name_taken};
      throw;
    }
  }
  // This run's result now: met again later, it would be taken for a
  // duplicate of the image it holds.
  mark_handled(final_path);
  outcome.old_removed = remove_old(old_path, final_path);
  if (outcome.old_removed && outcome.result == conversion_result::found_done)
    *message_stream << "Removed " << old_path << ", its image is already in " << final_path << std::endl;
  return outcome;
}
