// The extra field a zip member is copied with when its archive is written
// again through minizip.
#pragma once

#include <cstddef>
#include <vector>

// The stored extra field with its zip64 blocks left out (they describe the
// old sizes and offsets; minizip writes a block of its own where a member
// needs one) and every other byte as stored, a damaged tail (a field that
// runs past the end, or fewer than 4 bytes) included. `appended` is the
// size of the zip64 block minizip will put after it, 0 for none. False when
// the result could not be written as stored: a damaged tail that such a
// block would follow (it would read as part of the tail), or a field longer
// than its 16-bit length allows once the block is added.
bool carried_extra_field(const std::vector<char>& stored, std::size_t appended, std::vector<char>& carried);

// Whether minizip's reader finds a member's comment where it is stored. It
// reaches the comment by walking the central extra field and lands on it
// only when the field is whole fields none of which is a zip64 block (of
// those it reads only the values it needs, not the block's length).
bool comment_found_after(const std::vector<char>& extra);
