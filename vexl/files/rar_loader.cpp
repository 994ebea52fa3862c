#include "vexl/files/rar_loader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "vexl/digest/crc32.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/rar_reader.h"
#include "vexl/files/sevenzip_rar_extraction.h"

namespace {

struct list_owner {
  rar_list_entry* head = nullptr;
  ~list_owner() { rar_free_list(head); }
};

struct malloc_deleter {
  void operator()(unsigned char* p) const { std::free(p); }
};

// The reader's name rule: letters without case, and '/', '\' and '_' all
// alike.
unsigned char name_key(unsigned char c) {
  if (c == '\\' || c == '/') return '_';
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  return c;
}

bool same_name(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = name_key(static_cast<unsigned char>(*a)), y = name_key(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == 0) return true;
  }
}

struct chosen_member {
  std::string name;
  // CRC-32 stored for the member the reader hands back for that name: the
  // first one in the archive whose name is alike.
  std::uint32_t crc = 0;
};

bool choose_member(const rar_list_entry* head, chosen_member& chosen) {
  const rar_list_entry* best = nullptr;
  for (const rar_list_entry* e = head; e != nullptr; e = e->next)
    if (better_member(e->unp_size, best != nullptr ? best->unp_size : 0)) best = e;
  if (best == nullptr) return false;
  chosen.name = best->name;
  for (const rar_list_entry* e = head; e != nullptr; e = e->next) {
    if (same_name(e->name, best->name)) {
      chosen.crc = e->file_crc;
      break;
    }
  }
  return true;
}

// The outside "unrar" for a member the reader cannot unpack: without
// directory parts, silent, yes to every question, never a password prompt;
// "--" keeps a name that begins with '-' a name.
rom_file extract_with_unrar(const std::string& path, std::string name) {
  const std::string absolute = absolute_archive_path(path);
  to_forward_slashes(&name[0]);
  rom_file rom = load_extracted_member({"unrar", "e", "-inul", "-y", "-p-", "--", absolute, name}, name);
  rom.file_name = path;
  rom.inner_name = name;
  rom.type = container_type::rar;
  rom.data = load_buffer.data;
  return rom;
}

}  // namespace

rom_file read_rar_member(const std::string& path) {
  chosen_member chosen;
  {
    list_owner list;
    rar_list(path.c_str(), &list.head);
    if (!choose_member(list.head, chosen)) throw file_errors::no_valid_member;
  }

  unsigned char* data = nullptr;
  std::uint32_t size = 0;
  const bool extracted = rar_extract_to_memory(&data, &size, chosen.name.c_str(), path.c_str()) == 1;
  std::unique_ptr<unsigned char, malloc_deleter> owned(data);
  if (!extracted) {
    if (!rar_unsupported_version) throw file_errors::extraction_failed;
    return extract_with_unrar(path, chosen.name);
  }
  if (data == nullptr || size == 0 || size > load_buffer.capacity) throw file_errors::extraction_failed;
  // The reader checks no CRC: damaged data, a member cut short or an
  // enciphered one would otherwise load as an image of the wrong bytes.
  if (crc32_of(data, size, 0xFFFFFFFFu) != chosen.crc) throw file_errors::extraction_failed;
  std::memcpy(load_buffer.data, data, size);

  rom_file rom;
  rom.file_name = path;
  rom.inner_name = chosen.name;
  rom.size = size;
  rom.type = container_type::rar;
  rom.data = load_buffer.data;
  return rom;
}
