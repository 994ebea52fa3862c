// A change of container is written under a temporary name, then takes its
// final name, and only then is the old file removed. A run cut short after
// the second step leaves the finished file beside the old one; the next run
// recognises it and completes the change instead of failing on the taken
// name for ever.
#pragma once

#include <string>

// Whether final_path holds exactly what the conversion of old_path writes:
// a regular file other than old_path (never the only copy), in the
// container current_rom is written in, holding current_rom's image and
// nothing besides it. final_path is loaded into a buffer of its own: the
// image in the loaders' buffer stays as it is.
bool holds_finished_conversion(const std::string& old_path, const std::string& final_path);

// Removes old_path once its image is in final_path. When it cannot be
// removed, says so on the message channel and returns false.
bool remove_converted_original(const std::string& old_path, const std::string& final_path);

enum class earlier_conversion {
  none,       // final_path holds something else (or nothing): nothing changed
  completed,  // the staged file and old_path are removed
  old_kept,   // the staged file is removed, old_path could not be (said so)
};

// When final_path holds the finished conversion of old_path: marks that
// file as handled, removes the staged file (this run's own copy of the
// conversion) and old_path, and says so in one line.
earlier_conversion settle_finished_conversion(const std::string& old_path, const std::string& final_path,
                                              const std::string& staged);
