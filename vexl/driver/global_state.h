// Process-wide state of vexl: the option record, the settings beside it, the
// two report channels and the global buffers. The option parser is the only
// writer of `options`; everything else reads it.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

// The report formats of -info, -info2, -infohtml, -infoxml and -infocsv.
constexpr std::uint32_t info_none = 0;
constexpr std::uint32_t info_text = 1;
constexpr std::uint32_t info_field_lines = 2;  // one field per line
constexpr std::uint32_t info_html = 3;
constexpr std::uint32_t info_xml = 4;
constexpr std::uint32_t info_csv = 5;

struct option_record {
  std::uint32_t info_mode;  // one of the info_* formats
  std::uint8_t find_overdump;
  std::uint8_t log_info;
  std::uint8_t list;
  std::uint8_t list_by_count;
  std::uint8_t fix;
  std::uint8_t split;
  std::uint8_t recurse;
  std::uint8_t delete_duplicates;
  std::uint8_t rename;
  std::uint8_t save_renames;
  std::uint8_t lower_ext;
  std::uint8_t deinterleave;
  std::uint8_t remove_header;
  std::uint8_t add_header;
  std::uint8_t add_vexl_header;
  std::uint8_t add_special_header;
  std::uint8_t trim;
  std::uint8_t safe_trim;
  std::uint8_t pad;
  std::uint8_t hash_md5;
  std::uint8_t hash_sha1;
  std::uint8_t hash_sha256;
  std::uint8_t hash_sha512;
  std::uint8_t hash_ripemd;
  std::uint8_t hash_tiger;
  std::uint8_t hash_whirlpool;
  std::uint8_t rename_83;
  std::uint8_t modify_internal_name;
  std::uint8_t save_type_given;
  std::uint8_t no_spaces;
  std::uint8_t rename_ext;
  std::uint8_t sjis;
  std::uint8_t utf8;
  std::uint8_t stdin_filenames;
  const char* sort_dir_arg;  // borrowed from the command line
  std::uint32_t save_type;   // a container_type value: 1, 2, 3, 4 or 7
  std::uint32_t sort_flags;  // OR of the -sort key bits
  std::vector<std::uint32_t> sort_order;  // key bits in first-given order
};

extern option_record options;

// Largest accepted ROM image in bytes: 0x600000, or 0x800000 with -64meg.
constexpr std::uint32_t default_max_rom_size = 0x600000;
constexpr std::uint32_t large_max_rom_size = 0x800000;
extern std::uint32_t max_rom_size;

// Whether the loaders pick the container by file extension (-noext clears it).
extern std::uint8_t by_extension;

// The report channel and the per-file message channel; not owned.
extern std::ostream* info_stream;
extern std::ostream* message_stream;

// The analysis writes the report only while this is set.
extern std::uint8_t show_report;

// What happens to the first recognised copy of a ROM: given its current
// path and its output format code (0..12, which picks the extension). The
// batch set-up installs it once, before the first file: the rename in
// place, or the move into the sort tree. converting: current_rom is to be
// written in its new container under the new name (see convert_into), and
// path removed after it.
struct renamed_file {
  std::string path;      // where the file is now
  bool changed = false;  // it took the new name (converting: its image is in the new container)
};
using rename_action = renamed_file (*)(const char* path, std::uint8_t format_code, bool converting);
extern rename_action rename_hook;

// Global buffers, allocated by the batch set-up as options need them and
// released only by exit_program.
extern unsigned char* rom_buffer;  // max_rom_size + 512 bytes
extern char* new_name_buffer;      // 65536 characters, when renaming
extern char* start_dir;            // with -r
extern char* walk_dir;             // during the -r walk
extern char* sort_dir;             // when sorting
extern char* split_dir;            // with -split

// The open save-rename script, or null.
extern std::ostream* saveren_stream;

// Directories waiting for the -r walk: appended at the back, taken from the front.
extern std::deque<std::string> dir_queue;

extern std::time_t start_time;

// Releases each allocated global buffer once, in the order rom_buffer,
// new_name_buffer, start_dir, walk_dir, sort_dir, split_dir, and leaves
// them null. Returns how many were released.
int release_global_buffers();

// Releases the global buffers and ends the process with the given status.
// Local objects of the caller are not destroyed; standard output and error
// are flushed.
[[noreturn]] void exit_program(int status);
