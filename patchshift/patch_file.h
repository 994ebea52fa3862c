// Reading an IPS patch file and replacing it with its shifted form. Both
// report failures on standard error, naming the file and the reason.
#pragma once

#include <string>

#include "patchshift/ips_patch.h"

namespace patchshift {

// 0 read; 1 file cannot be opened or read, or is no regular file (a FIFO or
// device is refused at once, never waited on); 2 not an IPS patch; 3 the
// patch is cut short (a cut record, or no "EOF" marker).
int read_patch(const std::string& path, ips_patch& patch);

// 0 written; 1 the new file cannot be created or written, or put in place
// (the old one is then untouched); 2 a record cannot be represented (nothing
// is written).
int write_patch(const std::string& path, const ips_patch& patch);

}  // namespace patchshift
