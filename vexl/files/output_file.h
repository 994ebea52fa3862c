// Opening the report files a run writes from scratch (the save-rename
// script, the list file, the logs) without ever writing through a link that
// someone put at their name.
#pragma once

#include <string>

// Opens `path` for writing, empty, as a file of its own: a symbolic link
// standing at the name is removed and a new file made in its place (its
// target is never written or changed), as is a file with a second hard link;
// an existing file of one link is emptied. Refuses (-1) anything else at
// the name (a FIFO, device or directory) and whatever cannot be created.
// The new file gets mode 0666 less the process's mask.
int open_output_file(const std::string& path);
