// -genset: one small file per database record whose CRC-32 is the record's
// key, so that a run over the files matches every record once and exercises
// the lookups, names and file actions without the real images.
#pragma once

#include <iosfwd>

// Writes "<KEY>.BZ2" (eight upper-case hexadecimal digits) into the current
// directory for every real record, in slot order, replacing a file of that
// name: a bzip2 file holding 32768 bytes, zero but for the last four, which
// bring the CRC-32 to the key. A file that cannot be written gets the line
// "Error in creating <KEY>.BZ2" on errors and the generation goes on with the
// next record. Returns the number of files that could not be written.
unsigned generate_test_set(std::ostream& errors);
