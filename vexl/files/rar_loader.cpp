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

struct chosen_member {
  std::string name;
  std::uint32_t index = 0;  // its place in the listing, by which it is extracted
  std::uint32_t crc = 0;    // as its own header stores it
};

bool choose_member(const rar_list_entry* head, chosen_member& chosen) {
  const rar_list_entry* best = nullptr;
  std::uint32_t index = 0;
  for (const rar_list_entry* e = head; e != nullptr; e = e->next, ++index) {
    if (better_member(e->unp_size, best != nullptr ? best->unp_size : 0)) {
      best = e;
      chosen.index = index;
    }
  }
  if (best == nullptr) return false;
  chosen.name = best->name;
  chosen.crc = best->file_crc;
  return true;
}

// The outside "unrar" for a member the reader cannot unpack: without
// directory parts, silent, yes to every question, never a password prompt;
// "--" keeps a name that begins with '-' a name.
rom_file extract_with_unrar(const std::string& path, const chosen_member& chosen) {
  const std::string absolute = absolute_archive_path(path);
  std::string name = chosen.name;
  to_forward_slashes(&name[0]);
  rom_file rom = load_extracted_member({"unrar", "e", "-inul", "-y", "-p-", "--", absolute, name}, name);
  // unrar finds the member by name: a member whose name is only alike must
  // not pass for the one chosen.
  if (crc32_of(load_buffer.data, rom.size) != chosen.crc) throw file_errors::extraction_failed;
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
  const rar_result result = rar_extract_member_to_memory(&data, &size, chosen.index, path.c_str());
  std::unique_ptr<unsigned char, malloc_deleter> owned(data);
  if (result == rar_result::unsupported_version) return extract_with_unrar(path, chosen);
  if (result != rar_result::extracted) throw file_errors::extraction_failed;
  // The member extracted is the one whose header size the size check
  // accepted; it delivers at most that many bytes.
  if (data == nullptr || size == 0 || size > load_buffer.capacity) throw file_errors::extraction_failed;
  // The reader checks no CRC: damaged data, a member cut short or an
  // enciphered one would otherwise load as an image of the wrong bytes.
  if (crc32_of(data, size) != chosen.crc) throw file_errors::extraction_failed;
  std::memcpy(load_buffer.data, data, size);

  rom_file rom;
  rom.file_name = path;
  rom.inner_name = chosen.name;
  rom.size = size;
  rom.type = container_type::rar;
  rom.data = load_buffer.data;
  return rom;
}
