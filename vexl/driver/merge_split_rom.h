// Joining a ROM that a copier stored as numbered or lettered part files
// (game.1, game.2, ... or game.a, game.b, ... or game.A, game.B, ...) into
// one plain image file.
#pragma once

#include <string>

enum merge_result : int {
  merge_done = 0,
  merge_bad_name = 1,         // the name does not end in ".1", ".a" or ".A"
  merge_part_unreadable = 2,  // the first part is missing, or a part cannot be read
  merge_part_too_large = 3,   // a part does not fit what is left of the buffer
  merge_not_written = 4,      // the merged file was not written whole
};

// Reads the parts from `name` on, each next name being the previous one
// with its last character one code higher, until a part after the first does
// not exist. A part whose size modulo 0x8000 is 0x200 loses its first 512
// bytes (a copier header). The parts are written to the first part's name
// with its last character replaced by "SFC" (game.1 gives game.SFC); a file
// already there is replaced, but only once the new one is complete. A part
// that exists but cannot be read, or would overflow the buffer of
// max_rom_size + 512 bytes, fails the whole merge and nothing is written;
// `name` is then that part's name. Otherwise on return `name` has been
// changed along the way (to the merged file's name when it was written).
merge_result merge_split_rom(std::string& name);
