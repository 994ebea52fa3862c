/*
 * Reads the options at the front of the argument list into the global option record. It stops at
 * the first argument it does not recognise, and that argument becomes the first path. Flags are
 * looked up in a table of name and setter pairs. -savetype, -sort and -sortdir each take the next
 * argument through their own parser. Options apply in order, so with -info then -infoxml the mode
 * ends as info_xml. A help list or a bad option stops parsing at once, with an exit status in the
 * result.
 */
#include "vexl/driver/option_parser.h"

#include <cstring>
#include <string>
#include <vector>

#include "vexl/digest/split_string.h"
#include "vexl/driver/exit_status.h"
#include "vexl/driver/global_state.h"
#include "vexl/driver/help_text.h"
#include "vexl/driver/save_types.h"
#include "vexl/driver/sort_keys.h"

namespace {

// Options without an argument and the fields each sets.
struct flag_option {
  const char* name;
  void (*apply)();
};

// Flags that imply others set them too: -safetrim also sets find_overdump and trim. No entry sets
// an option field back to 0.
const flag_option flag_options[] = {
    {"-saveren", [] { options.save_renames = options.rename = options.delete_duplicates = 1; }},
    {"-noext", [] { by_extension = 0; }},
    {"-list", [] { options.list = 1; }},
    {"-list2", [] { options.list = options.list_by_count = 1; }},
    {"-info", [] { options.info_mode = info_text; }},
    {"-info2", [] { options.info_mode = info_field_lines; }},
    {"-infohtml", [] { options.info_mode = info_html; }},
    {"-infoxml", [] { options.info_mode = info_xml; }},
    {"-infocsv", [] { options.info_mode = info_csv; }},
    {"-loginfo",
     [] {
       options.log_info = 1;
       // Text info is chosen only when no info mode was set yet. An earlier -infohtml stays, and a
       // later -info2 still replaces the mode.
       if (options.info_mode == info_none) options.info_mode = info_text;
     }},
    {"-fix", [] { options.fix = 1; }},
    {"-split", [] { options.split = 1; }},
    {"-findover", [] { options.find_overdump = 1; }},
    {"-trim", [] { options.find_overdump = options.trim = 1; }},
    {"-safetrim", [] { options.find_overdump = options.trim = options.safe_trim = 1; }},
    {"-pad", [] { options.pad = 1; }},
    {"-r", [] { options.recurse = 1; }},
    {"-deldup", [] { options.delete_duplicates = 1; }},
    {"-rename", [] { options.rename = options.delete_duplicates = 1; }},
    {"-ren83", [] { options.rename = options.delete_duplicates = options.rename_83 = 1; }},
    {"-renext", [] { options.rename_ext = 1; }},
    {"-lowext", [] { options.lower_ext = 1; }},
    {"-deint", [] { options.deinterleave = 1; }},
    {"-addhead", [] { options.add_header = 1; }},
    {"-addvexl", [] { options.add_header = options.add_vexl_header = 1; }},
    {"-addspec", [] { options.add_special_header = 1; }},
    {"-remhead", [] { options.remove_header = 1; }},
    {"-md5", [] { options.hash_md5 = 1; }},
    {"-ripemd", [] { options.hash_ripemd = 1; }},
    {"-sha1", [] { options.hash_sha1 = 1; }},
    {"-sha256", [] { options.hash_sha256 = 1; }},
    {"-sha512", [] { options.hash_sha512 = 1; }},
    {"-whirlp", [] { options.hash_whirlpool = 1; }},
    {"-tiger", [] { options.hash_tiger = 1; }},
    {"-hashes",
     [] {
       options.hash_md5 = options.hash_ripemd = options.hash_sha1 = options.hash_sha256 = 1;
       options.hash_sha512 = options.hash_whirlpool = options.hash_tiger = 1;
     }},
    {"-modint", [] { options.modify_internal_name = 1; }},
    {"-64meg", [] { max_rom_size = large_max_rom_size; }},
    {"-nospaces", [] { options.no_spaces = 1; }},
    {"-sjis", [] { options.sjis = 1; }},
    {"-utf8", [] { options.utf8 = 1; }},
    {"-stdin-filenames", [] { options.stdin_filenames = 1; }},
};

// Exact, case-sensitive linear search. Null means the argument is not a flag, so the options that
// take an argument are tried next.
const flag_option* find_flag_option(const char* argument) {
  for (const auto& option : flag_options)
    if (std::strcmp(option.name, argument) == 0) return &option;
  return nullptr;
}

const save_type_name* find_save_type(const char* name) {
  for (const auto& type : save_type_names)
    if (std::strcmp(type.name, name) == 0) return &type;
  return nullptr;
}

const sort_key* find_sort_key(const std::string& name) {
  for (const auto& key : sort_keys)
    if (name == key.name) return &key;
  return nullptr;
}

// -savetype with its argument at index i; returns the index after it, or
// nothing when the run ends with the help list.
std::optional<int> parse_save_type(int argc, char* argv[], int i, std::ostream& out) {
  const save_type_name* type = i < argc ? find_save_type(argv[i]) : nullptr;
  if (type != nullptr) {
    options.save_type = type->container;
  } else if (options.save_type == 0) {
    write_savetype_help(out);
    return std::nullopt;
  }
  // A name that is no container still counts as the argument: an earlier
  // choice stands.
  options.save_type_given = 1;
  return i + 1;
}

// -sort with its argument at index i; returns the index after it, or the
// exit status that ends the run.
option_parse_result parse_sort(int argc, char* argv[], int i, std::ostream& out) {
  option_parse_result result;
  // With nothing after -sort, the help list and status 0 come only when no earlier -sort set a
  // key. Otherwise parsing ends at argc.
  if (i >= argc) {
    if (options.sort_flags == 0) {
      write_sort_help(out);
      result.exit_status = exit_ok;
    }
    result.first_path = i;
    return result;
  }
  std::vector<std::string> tokens;
  // A colon-separated list: "a:b" gives two tokens, each looked up by exact name.
  split_string(argv[i], tokens, ":");
  for (const auto& token : tokens) {
    const sort_key* key = find_sort_key(token);
    if (key == nullptr) {
      out << "'" << token << "' is not a valid sort parameter." << std::endl;
      result.exit_status = exit_bad_option;
      return result;
    }
    // sort_order records each bit once, in the order first given. For keys a, b, a the order is a,
    // b.
    if ((options.sort_flags & key->bit) == 0) options.sort_order.push_back(key->bit);
    options.sort_flags |= key->bit;
  }
  options.rename = options.delete_duplicates = 1;
  if (options.sort_flags == 0) {
    write_sort_help(out);
    result.exit_status = exit_ok;
  }
  result.first_path = i + 1;
  return result;
}

}  // namespace

option_parse_result parse_options(int argc, char* argv[], std::ostream& out) {
  option_parse_result result;
  int i = 1;
  while (i < argc) {
    const char* argument = argv[i];
    if (const flag_option* option = find_flag_option(argument)) {
      option->apply();
      ++i;
    } else if (std::strcmp(argument, "-savetype") == 0) {
      const std::optional<int> next = parse_save_type(argc, argv, i + 1, out);
      if (!next) {
        result.first_path = i + 1;
        result.exit_status = exit_ok;
        return result;
      }
      i = *next;
    } else if (std::strcmp(argument, "-sort") == 0) {
      const option_parse_result sort = parse_sort(argc, argv, i + 1, out);
      // A help list or a bad key passes its status and first_path on unchanged.
      if (sort.exit_status) return sort;
      i = sort.first_path;
    } else if (std::strcmp(argument, "-sortdir") == 0) {
      if (i + 1 >= argc) {
        out << "You need to specify a directory after -sortdir." << std::endl;
        result.first_path = argc;
        result.exit_status = exit_bad_option;
        return result;
      }
      options.sort_dir_arg = argv[i + 1];
      i += 2;
    } else {
      // An unknown argument starting with '-' is taken as the first path, not reported as an
      // error.
      break;  // the first path: it and everything after it are paths
    }
  }
  // i can pass argc when -savetype is the last argument, so the result is clamped to argc.
  result.first_path = i < argc ? i : argc;
  return result;
}
