// A change of container is written once, under the file's final name, as a
// new file that never takes that name from another file; only then is the
// old file removed. A run cut short after the new file has its name leaves
// it beside the old one; the next run recognises it and completes the
// change instead of failing on the taken name for ever.
#pragma once

#include <string>

// Whether final_path holds exactly what the conversion of old_path writes:
// a regular file other than old_path (never the only copy), in the
// container current_rom is written in, holding current_rom's image and
// nothing besides it. final_path is loaded into a buffer of its own: the
// image in the loaders' buffer stays as it is.
bool holds_finished_conversion(const std::string& old_path, const std::string& final_path);

enum class conversion_result {
  written,     // the new file has the final name
  found_done,  // the final name held this very conversion already
  name_taken,  // the final name holds something else: nothing was written or removed
};

struct conversion_outcome {
  conversion_result result;
  bool old_removed = false;
};

// Puts current_rom, in the container it is written in, under final_path:
// as a new file written beside that name (the only temporary file while it
// is written), which takes the name only while nothing has it and gets
// old_path's owner and permission bits; or, when final_path holds that
// conversion already, by taking it as done. Either way the file at
// final_path is marked handled and old_path is removed after it: "Removed
// <old>, its image is already in <new>" says so for a conversion found
// done, "Error removing <old> after the conversion to <new>" when old_path
// cannot be removed. Throws file_errors::write_failed when the new file
// cannot be written; old_path is then as it was.
conversion_outcome convert_into(const std::string& old_path, const std::string& final_path);
