// The directories and files a batch makes before its first file: the sort
// root, the split directory, the save-rename script, the list file and the
// log file. A needed one that cannot be made ends the run with status 2.
// What this run makes is recorded as seen, so that the -r walk never
// treats it as input.
#pragma once

#include <ostream>

// An output stream on "/dev/null" for a silenced message channel.
std::ostream& null_sink();

// The sort root under the current directory ("VEXL " and a time stamp, or
// the -sortdir argument), which must not exist yet; sort_dir then holds it
// with a trailing '/'.
void make_sort_root();

// "Split" inside the sort root when sorting, else "Split " and a time stamp
// in the current directory; split_dir then holds it with a trailing '/'.
void make_split_dir();

// "saveren.bat" with its first line, mode 0755; saveren_stream points at it.
void open_saveren_script();

// "sneslist.txt" with its title line.
void open_list_file();
std::ostream& list_file();
void close_list_file();

// Re-opens standard output onto the log file of the report format and
// writes its first text.
void open_log_file();

// Closes the silenced channel and the script at the normal finish. The
// list file and the script are also closed (and so flushed) when the run
// ends early through exit_program, and the script is flushed line by line.
void close_batch_outputs();
