// The rename path of a zip: the loader picks the image, the other-member
// count is taken, and the archive is written back with the image under a new
// name and every other member copied as stored (extra fields and their
// zip64 blocks included). A failed rewrite must leave the archive byte for
// byte as it was and nothing beside it; a successful one must load back to
// the same image under the new name with the same other members, whose
// whole stored names, comments and (zip64 blocks aside) extra fields, and
// the archive comment, are unchanged.
//
// The first input byte picks how the rest is read: as the archive itself,
// or (odd) as a recipe for an archive made here with minizip (members with
// names, contents, extra fields and zip64 headers from the input), which is
// then damaged in a few bytes the input also picks, so that the fuzzer
// reaches the member copy without having to find the format first.
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fuzz_check.h"
#include "vexl/digest/path_helpers.h"
#include "vexl/driver/global_state.h"
#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/zip_extra_field.h"
#include "vexl/files/zip_file.h"

namespace {

using bytes = std::vector<unsigned char>;

// A folder of this process's own on a memory file system (the rewrite
// flushes to disk), removed at exit.
const std::string& work_dir() {
  static char made[64];  // no destructor: the exit handler still reads it
  static const std::string dir = [] {
    std::snprintf(made, sizeof made, "%s/vexl-zip-fuzz-XXXXXX",
                  std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    FUZZ_CHECK(mkdtemp(made) != nullptr);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::string(made);
  }();
  return dir;
}

bytes read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const unsigned char* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
}

// Reads the recipe front to back; past its end every read gives zeros.
struct recipe {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  unsigned byte() { return at < size ? data[at++] : 0; }
  std::string text(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n && at < size; ++i) s.push_back(static_cast<char>(data[at++]));
    return s;
  }
};

void make_archive(const std::string& path, recipe& r) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  FUZZ_CHECK(zf != nullptr);
  const unsigned members = 1 + r.byte() % 4;
  for (unsigned m = 0; m < members; ++m) {
    const unsigned shape = r.byte();
    std::string name = r.text(r.byte() % 24);
    if (shape & 0x40) name = "roms/" + name;
    // Content: a run of bytes repeated to a size from the input.
    std::size_t size = (r.byte() | r.byte() << 8) * ((shape & 0x80) ? 4 : 1);
    std::string unit = r.text(1 + r.byte() % 16);
    if (unit.empty()) unit.assign(1, '\0');
    std::string content;
    content.reserve(size);
    while (content.size() < size) content += unit;
    content.resize(size);
    std::string local_extra = r.text(r.byte() % 32);
    std::string global_extra = r.text(r.byte() % 32);
    if (shape & 0x10) {  // a zip64 block of the member's own in the extra field
      std::string block = {'\x01', '\x00', static_cast<char>(8 * (1 + r.byte() % 3)), '\x00'};
      global_extra = block + r.text(static_cast<unsigned char>(block[2])) + global_extra;
    }
    std::string comment = r.text(r.byte() % 8);
    zip_fileinfo zi{};
    const int method = (shape & 1) ? Z_DEFLATED : 0;
    const int zip64 = (shape & 2) ? 1 : 0;
    if (zipOpenNewFileInZip4_64(zf, name.c_str(), &zi, local_extra.data(),
                                static_cast<uInt>(local_extra.size()), global_extra.data(),
                                static_cast<uInt>(global_extra.size()),
                                comment.empty() ? nullptr : comment.c_str(), method, 6, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                (shape & 4) ? 0x800u : 0u, zip64) != ZIP_OK)
      break;
    zipWriteInFileInZip(zf, content.data(), static_cast<unsigned>(content.size()));
    zipCloseFileInZip(zf);
  }
  std::string comment = r.text(r.byte() % 12);
  zipClose(zf, comment.empty() ? nullptr : comment.c_str());

  // A few damaged bytes at offsets from the input.
  bytes archive = read_all(path);
  for (unsigned n = r.byte() % 4; n != 0 && !archive.empty(); --n) {
    std::size_t offset = (r.byte() | r.byte() << 8) % archive.size();
    archive[offset] = static_cast<unsigned char>(r.byte());
  }
  write_all(path, archive.data(), archive.size());
}

struct listed_member {
  std::string name, comment;
  std::vector<char> extra;  // the central one
  std::uint64_t size;
};

// Every member's whole stored name, comment and extra field, and the
// archive comment, as minizip reads them; false when the directory cannot
// be read to its end. (A member's comment is what is stored only where
// comment_found_after its extra field.)
bool list_archive(const std::string& path, std::vector<listed_member>& members, std::string& comment) {
  unzFile z = unzOpen64(path.c_str());
  if (z == nullptr) return false;
  unz_global_info64 global{};
  bool ok = unzGetGlobalInfo64(z, &global) == UNZ_OK;
  std::vector<char> text(global.size_comment + 1);
  ok = ok && unzGetGlobalComment(z, text.data(), static_cast<uLong>(text.size())) >= 0;
  comment.assign(text.data(), ok ? global.size_comment : 0);
  members.clear();
  for (int r = ok ? unzGoToFirstFile(z) : UNZ_END_OF_LIST_OF_FILE; r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    std::vector<char> name(info.size_filename + 1), note(info.size_file_comment + 1), extra(info.size_file_extra);
    if (unzGetCurrentFileInfo64(z, &info, name.data(), static_cast<uLong>(name.size()), extra.data(),
                                static_cast<uLong>(extra.size()), note.data(), static_cast<uLong>(note.size())) != UNZ_OK)
      break;
    members.push_back({std::string(name.data(), info.size_filename), std::string(note.data(), info.size_file_comment),
                       extra, info.uncompressed_size});
  }
  unzClose(z);
  return ok && members.size() == global.number_entry;
}

// The loader's choice: the largest member the size check accepts, the first
// of equal sizes.
std::size_t chosen_index(const std::vector<listed_member>& members) {
  std::size_t chosen = members.size();
  std::uint64_t best = 0;
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i].size > best && image_size_refusal(members[i].size) == file_errors::none) {
      best = members[i].size;
      chosen = i;
    }
  return chosen;
}

void check_rewrite(const std::string& path, const std::string& new_name) {
  rom_file rom;
  try {
    rom = read_zip_member(path);
  } catch (file_errors) {
    return;
  }
  const bytes before = read_all(path);
  const bytes image(rom.data, rom.data + rom.size);
  const std::string loaded_member = rom.inner_name;
  const std::uint64_t others = zip_other_members(path);
  std::vector<listed_member> members_before;
  std::string comment_before;
  const bool listed = list_archive(path, members_before, comment_before);
  rom.inner_name = new_name;
  bool written = true;
  try {
    rewrite_zip_file(rom, loaded_member);
  } catch (file_errors e) {
    FUZZ_CHECK(e == file_errors::write_failed);
    written = false;
  }
  // Nothing but the archive is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(work_dir()))
    FUZZ_CHECK(entry.path() == path);
  if (!written) {
    FUZZ_CHECK(read_all(path) == before);
    return;
  }
  // Written, so the whole directory was read.
  FUZZ_CHECK(listed);
  const std::size_t chosen = chosen_index(members_before);
  FUZZ_CHECK(chosen < members_before.size());
  // A member whose base name stays keeps its whole stored name; a renamed
  // one takes the new base name alone, never a folder from the archive.
  const std::string& stored = members_before[chosen].name;
  const std::string new_base = base_name(new_name.c_str());
  const bool keeps = new_name == loaded_member || new_base == stored.substr(stored.rfind('/') + 1);
  const std::string expected = keeps ? stored : new_base;

  rom_file back = read_zip_member(path);
  const std::string expected_loaded = expected.substr(0, std::min<std::size_t>(255, expected.find('\0')));
  FUZZ_CHECK(back.size == image.size() && std::equal(image.begin(), image.end(), back.data) &&
             back.inner_name == expected_loaded && zip_other_members(path) == others);

  std::vector<listed_member> members_after;
  std::string comment_after;
  FUZZ_CHECK(list_archive(path, members_after, comment_after));
  FUZZ_CHECK(comment_after == comment_before && members_after.size() == members_before.size());
  for (std::size_t i = 0; i < members_after.size(); ++i) {
    const listed_member &was = members_before[i], &is = members_after[i];
    if (i == chosen) {
      FUZZ_CHECK(is.name == expected);
      continue;
    }
    FUZZ_CHECK(is.name == was.name);
    // A comment read from elsewhere cannot have been carried as stored.
    FUZZ_CHECK(was.comment.empty() || comment_found_after(was.extra));
    FUZZ_CHECK(is.comment == was.comment);
    if (comment_found_after(was.extra)) FUZZ_CHECK(is.extra == was.extra);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bytes buffer(default_max_rom_size + 512);
  if (size == 0) return 0;
  max_rom_size = default_max_rom_size;
  load_buffer = {buffer.data(), static_cast<std::uint32_t>(buffer.size())};
  const std::string path = work_dir() + "/image.zip";
  recipe r{data + 1, size - 1};
  if (data[0] & 1)
    make_archive(path, r);
  else
    write_all(path, data + 1, size - 1);
  static const char* const names[] = {"Renamed Game (U) [!].smc", "game.smc", "roms/other.sfc",
                                      "a"};
  check_rewrite(path, names[(data[0] >> 1) % 4]);
  std::remove(path.c_str());
  return 0;
}
