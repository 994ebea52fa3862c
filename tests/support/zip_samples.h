// Zip archives with stored names, comments and extra fields that a rewrite
// must carry over exactly or refuse, made by tools/make_zip_samples.py, and
// the stored-bytes listing of tests/support/zip_listing.py that checks them
// without the zip library under test. Both need python3.
#pragma once

#include <string>
#include <vector>

namespace vexl_test {

// Writes dir/<sample>.zip for every sample, with `image` as the image
// member; false when the maker failed. Samples: long-name (a 278-byte image
// name with folders, beside readme.txt), damaged-extra, odd-fields,
// utf8-image-name (the image's name flagged as UTF-8), nul-folder, nul-image-name, nul-member-comment, nul-archive-comment,
// damaged-extra-comment, zip64-extra-comment.
bool make_zip_samples(const std::string& dir, const std::vector<unsigned char>& image);

// The archive comment, then one line per member in central directory order:
// its stored name and local name (hex) and every stored value. Empty when
// the archive cannot be listed.
std::vector<std::string> zip_listing(const std::string& archive);

// A listing line's stored name and local name (hex), without the rest.
std::string listed_names(const std::string& line);

// The hex form zip_listing uses for a name.
std::string hex_of(const std::string& text);

// Checks, in the calling test, that two listings of one archive, before and
// after its image member was written back, differ in nothing but that
// member's line: the archive comment and every other member are equal.
// Returns the places of the lines that name image_member afterwards.
std::vector<std::size_t> lines_other_than_the_image_kept(const std::vector<std::string>& before,
                                                         const std::vector<std::string>& after,
                                                         const std::string& image_member);

}  // namespace vexl_test
