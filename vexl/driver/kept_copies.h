// The copy of each recognised image that this run keeps. Duplicate deletion
// counts images, not files: the copy a file's outcome names may be the very
// file that keeps the image (a conversion that settled on it, say), so a
// file goes as a duplicate only while a different file keeps the image
// under the name it has after this run's actions on it. Nothing ever
// deletes the last copy of an image.
#pragma once

#include <cstdint>
#include <string>

// Whether the file at path may be deleted as a duplicate of the image of
// database record `record`: another file (another device or inode) keeps
// that image and is still where it was recorded.
bool another_copy_kept(std::uint32_t record, const std::string& path);

// Records the file at path as the one that keeps record's image, unless a
// copy is kept already and is still in its place.
void keep_copy(std::uint32_t record, const std::string& path);
