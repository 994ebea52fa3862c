// The -r walk: the queued directories, breadth-first, each read whole
// before its files are handled.
#pragma once

// Takes directories from the front of dir_queue until it is empty or an
// interrupt was recorded. Subdirectories not met before go to the back;
// symbolic links to directories are not followed, and only regular files
// (or links to them) are handled. Returns to start_dir
// after each directory, and ends the run with status 2 when it cannot.
void walk_queued_directories();
