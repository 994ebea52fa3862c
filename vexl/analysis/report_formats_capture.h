// Catches what the analysis writes between a value's begin and end
// manipulators, so that a report preset can escape the value before it
// reaches the report stream. The stream's buffer is swapped for a capture
// buffer and given back at the end; the stream's error state is kept.
#pragma once

#include <ostream>
#include <string>

// One capture at a time: beginning one while another stream is being
// captured gives that stream its buffer back and drops its text; beginning
// again on the same stream goes on with the same capture.
void begin_value_capture(std::ostream& out);

// The text written to `out` since begin_value_capture, after which `out`
// writes to its own buffer again; empty when `out` was not being captured.
std::string end_value_capture(std::ostream& out);
