// Outcomes of the LZMA coder's calls (encoder, decoder, match finder and
// their buffers). Each call returns one; inside a long run, a failure deep
// in a buffer or the match finder is thrown by value and caught by the call
// that began the run. A stream's own nonzero result is stream_failed, so it
// is never taken for one of the coder's own refusals.
#pragma once

enum class lzma_error {
  none,
  bad_value,        // a setting out of range, or code() without an output size or header
  bad_header,       // the 5-byte properties header is refused or cut short
  block_too_large,  // the match finder's window would pass its 2 GiB ceiling
  no_memory,        // the match finder's window or tree cannot be allocated
  short_write,      // the output stream took fewer bytes than it was offered
  bad_distance,     // a match reaches back before the first decoded byte
  stream_failed,    // a stream's read or write returned nonzero
  unexpected,       // any other exception during a run
};
