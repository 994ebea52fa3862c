// The small file actions the batch operations are built from. Each acts
// only when its test allows, and none ever replaces an existing file.
#pragma once

#include <functional>
#include <string>

// Whether the process may write in the path's directory (everything up to
// and including its last '/', or "." when it has none).
bool dir_writable(const std::string& path);

// Removes the file when its directory is writable; true when it was removed.
bool remove_if_dir_writable(const std::string& path);

// Whether anything (a link included) has the name.
bool path_taken(const std::string& path);

// Renames only when nothing exists under the new name; true when renamed.
bool rename_if_absent(const std::string& old_path, const std::string& new_path);

// True when the file is writable, after adding the owner's write permission
// when it was not.
bool make_writable(const std::string& path);

// Copies source to a new file target through load_buffer (the image held
// there is overwritten). The copy is written under a temporary name beside
// target, complete, synced and with the source's permission bits, and only
// then takes target's name, which it never takes from another file. Throws
// file_errors: cannot_open when the source cannot be opened,
// copy_target_failed when the target exists, cannot be made, or was not
// written whole (the temporary file is removed again).
void copy_file(const std::string& source, const std::string& target);

// Moves source to target, by renaming or else by copying (copy_file) and
// then removing the source. Never replaces an existing target. Throws
// file_errors as copy_file, or source_not_removed when the copy is complete
// but the source could not be removed (both files are then in place).
// before_copy, when given, runs when the move is to be a copy, before it
// starts: the source goes after the copy, so the caller makes the folders
// that will hold it last first. It may end the run; the source is then as
// it was.
void move_file(const std::string& source, const std::string& target,
               const std::function<void()>& before_copy = nullptr);
