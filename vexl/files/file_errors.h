// The one exception value of the file layer. The per-file pipeline turns
// each code into its message line; nothing in the file layer prints.
// `none` is never thrown: it is what a size check answers to accept.
#pragma once

enum class file_errors : int {
  none = 0,
  cannot_open = 1,         // the input file cannot be opened
  implausible_size = 2,    // size refused by the ROM-size rule
  exceeds_buffer = 3,      // size refused by the default check
  no_valid_member = 4,     // no acceptable archive member, or no archive
  extraction_failed = 5,   // a member or stream could not be read whole
  write_failed = 6,        // an image could not be written back
  copy_target_failed = 7,  // a copy target cannot be made or written
  source_not_removed = 8,  // a moved file's source is still in place
  too_large_to_rewrite = 9,  // an archive holds too much to be rewritten in memory
  would_be_too_large = 10,   // the same, once the changed image is in it
};
