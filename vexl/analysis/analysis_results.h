// Per-file results of the analysis that outlive the call: the pipeline, the
// renaming and the sorting read them after it returns. Overwritten for each
// file.
#pragma once

#include <cstdint>
#include <string>

// What analyze_rom tells the pipeline to do with the file.
enum analysis_result : int {
  analysis_unchanged = 0,    // nothing to write
  analysis_write_back = 1,   // write rom_file.size bytes from the buffer start
  analysis_handed_over = 2,  // its parts were written by -split; nothing more to do
};

// Selects a re-saved file's extension: one of the format_* codes of
// vexl/driver/format_extension.h.
extern std::uint8_t rom_format_code;
// rom_format_code of the image as it was loaded, before any header change
// made in memory: what a file that is not written back still holds.
extern std::uint8_t loaded_format_code;

// The interleaved layout found and repaired (0 none ... 8), named by
// interleave_names.
extern std::uint32_t interleave_kind;

// The cartridge type text of the current image.
extern const char* rom_chip_text;

// rom_db slot of the image, 0 when it is not in the database.
extern std::uint32_t current_rom_index;
// current_rom_index of the image as it was loaded, before a -fix repair
// made in memory: the record of what a file that is not written back still
// holds.
extern std::uint32_t loaded_rom_index;

// The directory levels the sort tree takes from the analysis; each text is
// written only when its key is in options.sort_flags.
struct sort_key_texts {
  std::string publisher;  // company text, '/' as '&', "Unknown" for a bare code
  std::string genres;     // "genre 1, genre 2", or genre 1 alone when genre 2 is "None"
  std::string genre1;
  std::string genre2;
  std::string input;        // "port 1, port 2", '/' as '&'
  std::uint32_t size = 0;   // written by the pipeline
};
extern sort_key_texts sort_key_values;
