// -genset: one small file per database record whose CRC-32 is the record's
// key, so that a run over the files matches every record once and exercises
// the lookups, names and file actions without the real images.
#pragma once

// Writes "<KEY>.BZ2" (eight upper-case hexadecimal digits) into the current
// directory for every real record, in slot order, replacing a file of that
// name: a bzip2 file holding 32768 bytes, zero but for the last four, which
// bring the CRC-32 to the key. Prints nothing; the first file that cannot be
// written ends the generation quietly, keeping the files already made.
void generate_test_set();
