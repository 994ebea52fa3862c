// Whether this processor has the SHA instruction extensions (with the SSE4.1
// they build on); asked once, answered from then on.
#pragma once

namespace digest_detail {

bool cpu_has_sha_extensions();

// Tests turn the extensions off to run the portable code on any processor.
void allow_sha_extensions(bool allowed);

}  // namespace digest_detail
