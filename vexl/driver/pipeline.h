// The road of each path through the batch: what is skipped, what is queued
// for the -r walk, and how one file is loaded, analysed, written back,
// renamed and reported, with one message line for each failure.
#pragma once

#include <string>

#include "vexl/files/rom_file.h"

// The file in hand, overwritten by each process_file.
extern rom_file current_rom;

// Handles one path, relative to the current directory or absolute: a path
// whose status cannot be taken is reported, a file or directory met before
// is passed over, a directory is queued with -r (else skipped), a name on
// the skip list is passed over, and any other file goes through
// process_file; with -deldup a later copy of a recognised ROM is deleted,
// only while another file that keeps its image is still in its place (see
// kept_copies.h).
// A path that is a symbolic link to a file is read through and reported,
// but nothing is changed through it: the file it points to is handled when
// it is met under its own name.
void process_path(const std::string& path);

// What became of one file.
struct file_outcome {
  bool handed_over = false; // the analysis handed the file over (-split wrote its parts)
  bool analysed = false;    // loaded and analysed to the end in this call
  bool recognised = false;  // found in the database in this call
  bool failed = false;      // a failure was reported; the file is never deleted for it
  bool linked = false;      // read through a symbolic link: left unchanged, not counted
  std::string path;         // where the file is now (after a new extension, a rename or a move)
  container_type container = container_type::unspecified;  // what the file at path is now
};

// One file: load, analysis, write-back when the image or its container
// changes, extension fix, rename action for the first copy of a recognised
// ROM (for a zip, its member first), and with -sort the move of an
// unrecognised file into the tree. Failures of the file layer become one
// message line. through_link: path is a symbolic link; the file is only
// read and reported, and does not count as found.
file_outcome process_file(const std::string& path, bool through_link = false);

// path with the extension of its file name replaced by (or, without one,
// given) "." + extension; a '.' in a directory name is never taken for it.
std::string with_extension(const std::string& path, const std::string& extension);
