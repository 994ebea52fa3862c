#include "vexl/files/zip_file.h"

#include "vexl/digest/path_helpers.h"

#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"
#include "vexl/files/zip_extra_field.h"

namespace {

constexpr std::size_t name_room = 256;  // the stored name's first 255 bytes and a terminator
constexpr unsigned max_zip_call = 1u << 30;

struct unzip_closer {
  unzFile z;
  ~unzip_closer() { unzClose(z); }
};

// minizip writes through these callbacks straight into the replacement
// file's descriptor, so the archive lands in exactly the file made for it.
struct zip_sink {
  int fd;
  bool failed;
};

uLong ZCALLBACK sink_read(voidpf, voidpf, void*, uLong) { return 0; }

uLong ZCALLBACK sink_write(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* sink = static_cast<zip_sink*>(stream);
  if (!write_fully(sink->fd, static_cast<const unsigned char*>(buf), size)) {
    sink->failed = true;
    return 0;
  }
  return size;
}

int ZCALLBACK sink_close(voidpf, voidpf stream) { return static_cast<zip_sink*>(stream)->failed ? -1 : 0; }

int ZCALLBACK sink_error(voidpf, voidpf stream) { return static_cast<zip_sink*>(stream)->failed ? 1 : 0; }

// minizip's own stdio functions, but the archive is opened like every other
// input file: a FIFO or device is refused at once instead of waited on.
voidpf ZCALLBACK open_checked(voidpf, const void* filename, int) {
  unique_fd file(open_for_reading(static_cast<const char*>(filename)));
  if (!file.valid()) return nullptr;
  std::FILE* f = ::fdopen(file.get(), "rb");
  if (f != nullptr) file.release();
  return f;
}

unzFile open_zip_for_reading(const std::string& path) {
  zlib_filefunc64_def functions;
  fill_fopen64_filefunc(&functions);
  functions.zopen64_file = open_checked;
  return unzOpen2_64(path.c_str(), &functions);
}

struct chosen_member {
  std::uint64_t size = 0;
  std::string name;  // as loaded: the first 255 bytes, up to a NUL
  unz64_file_pos pos{};
};

// The member the loaders take: the largest one the size check accepts, the
// first of equal sizes, never one of size 0. False when there is none.
bool choose_member(unzFile z, chosen_member& chosen) {
  if (unzGoToFirstFile(z) != UNZ_OK) return false;
  chosen = chosen_member{};
  do {
    unz_file_info64 info;
    char name[name_room];
    if (unzGetCurrentFileInfo64(z, &info, name, name_room, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // minizip leaves a name that fills the buffer unterminated.
    std::size_t name_length = info.size_filename < name_room ? info.size_filename : name_room - 1;
    std::uint64_t size = info.uncompressed_size;
    if (size > chosen.size && image_size_refusal(size) == file_errors::none &&
        unzGetFilePos64(z, &chosen.pos) == UNZ_OK) {
      chosen.size = size;
      chosen.name.assign(name, strnlen(name, name_length));
    }
  } while (unzGoToNextFile(z) == UNZ_OK);
  return chosen.size != 0;
}

}  // namespace

rom_file read_zip_member(const std::string& path) {
  unzFile z = open_zip_for_reading(path);
  if (z == nullptr) throw file_errors::no_valid_member;
  unzip_closer closer{z};
  chosen_member best;
  if (!choose_member(z, best)) throw file_errors::no_valid_member;
  const std::uint64_t best_size = best.size;

  // Going back by position, not by name: a long or repeated name still
  // reaches the member that was chosen.
  if (unzGoToFilePos64(z, &best.pos) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK)
    throw file_errors::extraction_failed;
  std::uint64_t total = 0;
  while (total < best_size) {
    std::uint64_t left = best_size - total;
    int n = unzReadCurrentFile(z, load_buffer.data + total, left < max_zip_call ? static_cast<unsigned>(left) : max_zip_call);
    if (n <= 0) break;
    total += static_cast<unsigned>(n);
  }
  // Closing the member checks its CRC-32 once all of it was read.
  bool intact = unzCloseCurrentFile(z) == UNZ_OK;
  if (total != best_size || !intact) throw file_errors::extraction_failed;

  rom_file rom;
  rom.file_name = path;
  rom.inner_name = best.name;
  rom.size = static_cast<std::uint32_t>(best_size);
  rom.type = container_type::zip;
  rom.data = load_buffer.data;
  return rom;
}

namespace {

// An archive being written into a replacement file beside its target.
class zip_output {
 public:
  explicit zip_output(const std::string& target, const std::string& stands_for = std::string())
      : out_(target, stands_for), sink_{out_.fd(), false} {
    zlib_filefunc64_def io{};
    io.zopen64_file = sink_open64;
    io.zread_file = sink_read;
    io.zwrite_file = sink_write;
    io.ztell64_file = sink_tell64;
    io.zseek64_file = sink_seek64;
    io.zclose_file = sink_close;
    io.zerror_file = sink_error;
    io.opaque = &sink_;
    zf_ = zipOpen2_64(out_.new_path().c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (zf_ == nullptr) throw file_errors::write_failed;
  }
  ~zip_output() {
    if (zf_ != nullptr) zipClose(zf_, nullptr);
  }
  zip_output(const zip_output&) = delete;
  zip_output& operator=(const zip_output&) = delete;

  zipFile get() const { return zf_; }

  // Where the next member's local header goes.
  std::uint64_t position() { return sink_tell64(nullptr, &sink_); }

  // Ends the archive and puts it in the target's place.
  void commit(const char* comment) {
    zipFile zf = zf_;
    zf_ = nullptr;
    if (zipClose(zf, comment) != ZIP_OK || sink_.failed) throw file_errors::write_failed;
    out_.commit();
  }

 private:
  static voidpf ZCALLBACK sink_open64(voidpf opaque, const void*, int) { return opaque; }
  static ZPOS64_T ZCALLBACK sink_tell64(voidpf, voidpf stream) {
    off_t at = ::lseek(static_cast<zip_sink*>(stream)->fd, 0, SEEK_CUR);
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
  }
  static long ZCALLBACK sink_seek64(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    return ::lseek(static_cast<zip_sink*>(stream)->fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
  }

  replacement_file out_;
  zip_sink sink_;
  zipFile zf_ = nullptr;
};

constexpr unsigned utf8_name_flag = 0x800;

// How a stored name is read: by its UTF-8 flag, and unzip takes a name
// from a DOS host (the made-by value minizip writes by default) as code
// page 437.
struct name_reading {
  uLong made_by = 0;
  unsigned flags = 0;
};

// One member holding the image, deflated at level 9, without date or
// attributes; a stored name it keeps is read as it was.
void add_image_member(zipFile zf, const std::string& member, const rom_file& rom, name_reading reading = {}) {
  bool ok = zipOpenNewFileInZip4_64(zf, member.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, reading.made_by,
                                    reading.flags, 0) == ZIP_OK;
  if (ok) {
    std::uint32_t done = 0;
    while (ok && done < rom.size) {
      std::uint32_t left = rom.size - done;
      unsigned chunk = left < max_zip_call ? left : max_zip_call;
      ok = zipWriteInFileInZip(zf, rom.data + done, chunk) == ZIP_OK;
      done += chunk;
    }
    ok = zipCloseFileInZip(zf) == ZIP_OK && ok;
  }
  if (!ok) throw file_errors::write_failed;
}

struct member_info {
  unz_file_info64 info{};
  std::string name;
  std::vector<char> extra;
  std::string comment;
};

bool read_member_info(unzFile z, member_info& m) {
  if (unzGetCurrentFileInfo64(z, &m.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::vector<char> name(m.info.size_filename + 1), comment(m.info.size_file_comment + 1);
  m.extra.assign(m.info.size_file_extra, 0);
  if (unzGetCurrentFileInfo64(z, &m.info, name.data(), static_cast<uLong>(name.size()), m.extra.data(),
                              static_cast<uLong>(m.extra.size()), comment.data(), static_cast<uLong>(comment.size())) != UNZ_OK)
    return false;
  m.name.assign(name.data(), m.info.size_filename);
  m.comment.assign(comment.data(), m.info.size_file_comment);
  return true;
}

// minizip takes names and comments as C strings: one with a NUL inside
// would be cut there.
bool writable_as_stored(const std::string& text) { return text.find('\0') == std::string::npos; }

// The size of the zip64 block minizip adds to a member's central header:
// 8 bytes for each value that needs 64 bits, and a 4-byte head.
std::size_t central_zip64_block(const member_info& m, std::uint64_t local_header_at) {
  const std::uint64_t fields[] = {m.info.uncompressed_size, m.info.compressed_size, local_header_at};
  std::size_t values = 0;
  for (std::uint64_t v : fields)
    if (v >= 0xFFFFFFFFu) ++values;
  return values == 0 ? 0 : 4 + 8 * values;
}

// Copies the current member of z into out as it is stored: compressed bytes,
// CRC-32, sizes, date, attributes, name, extra fields (less their zip64
// blocks) and comment unchanged. What minizip cannot write so is refused.
void copy_member_raw(unzFile z, zip_output& out, const member_info& m) {
  if (m.info.flag & 1) throw file_errors::write_failed;  // encrypted: not carried over blind
  if (!writable_as_stored(m.name) || !writable_as_stored(m.comment)) throw file_errors::write_failed;
  // A comment minizip read from elsewhere than where it is stored.
  if (!m.comment.empty() && !comment_found_after(m.extra)) throw file_errors::write_failed;
  const int zip64 = m.info.uncompressed_size >= 0xFFFFFFFFu || m.info.compressed_size >= 0xFFFFFFFFu;
  const std::size_t central_block = central_zip64_block(m, out.position());
  std::vector<char> global;
  // minizip puts that block after the comment, where it would be read as
  // the comment's first bytes.
  if (!carried_extra_field(m.extra, central_block, global) || (central_block != 0 && !m.comment.empty()))
    throw file_errors::write_failed;

  int method = 0, level = 0;
  if (unzOpenCurrentFile2(z, &method, &level, 1) != UNZ_OK) throw file_errors::write_failed;
  const int local_size = unzGetLocalExtrafield(z, nullptr, 0);
  std::vector<char> stored_local(local_size > 0 ? static_cast<std::size_t>(local_size) : 0), local;
  // minizip's own local zip64 block is 20 bytes.
  if ((local_size > 0 &&
       unzGetLocalExtrafield(z, stored_local.data(), static_cast<unsigned>(local_size)) != local_size) ||
      !carried_extra_field(stored_local, zip64 ? 20 : 0, local)) {
    unzCloseCurrentFile(z);
    throw file_errors::write_failed;
  }

  zipFile zf = out.get();
  zip_fileinfo zi{};
  zi.dosDate = m.info.dosDate;
  // minizip reads a date of 0 as "take tmz_date"; this one makes 0 again.
  if (zi.dosDate == 0) zi.tmz_date.tm_mon = static_cast<uInt>(-1);
  zi.internal_fa = m.info.internal_fa;
  zi.external_fa = m.info.external_fa;
  bool ok = zipOpenNewFileInZip4_64(zf, m.name.c_str(), &zi, local.empty() ? nullptr : local.data(),
                                    static_cast<uInt>(local.size()), global.empty() ? nullptr : global.data(),
                                    static_cast<uInt>(global.size()), m.comment.empty() ? nullptr : m.comment.c_str(),
                                    method, level, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    m.info.version, m.info.flag & utf8_name_flag, zip64) == ZIP_OK;
  std::uint64_t copied = 0;
  if (ok) {
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;) {
      int n = unzReadCurrentFile(z, chunk.data(), static_cast<unsigned>(chunk.size()));
      if (n < 0) ok = false;
      if (n <= 0) break;
      if (zipWriteInFileInZip(zf, chunk.data(), static_cast<unsigned>(n)) != ZIP_OK) {
        ok = false;
        break;
      }
      copied += static_cast<unsigned>(n);
    }
    ok = zipCloseFileInZipRaw64(zf, m.info.uncompressed_size, m.info.crc) == ZIP_OK && ok;
  }
  ok = unzCloseCurrentFile(z) == UNZ_OK && ok;
  if (!ok || copied != m.info.compressed_size) throw file_errors::write_failed;
}

bool same_position(const unz64_file_pos& a, const unz64_file_pos& b) {
  return a.pos_in_zip_directory == b.pos_in_zip_directory && a.num_of_file == b.num_of_file;
}

bool is_empty_directory(const member_info& m) {
  return m.info.uncompressed_size == 0 && !m.name.empty() && m.name.back() == '/';
}

}  // namespace

void write_zip_file(const rom_file& rom, const std::string& stands_for) {
  zip_output out(rom.file_name, stands_for);
  add_image_member(out.get(), std::string(base_name(rom.inner_name.c_str())), rom);
  out.commit(nullptr);
}

void rewrite_zip_file(const rom_file& rom, const std::string& loaded_member) {
  unzFile z = open_zip_for_reading(rom.file_name);
  if (z == nullptr) throw file_errors::write_failed;
  unzip_closer closer{z};
  chosen_member chosen;
  // The archive must still hold the member the image came from.
  if (!choose_member(z, chosen) || chosen.name != loaded_member) throw file_errors::write_failed;
  // Its whole stored name: loaded_member is only the load's cut of it.
  member_info image;
  if (unzGoToFilePos64(z, &chosen.pos) != UNZ_OK || !read_member_info(z, image)) throw file_errors::write_failed;

  // A member whose name is not changed keeps it exactly as stored; a new
  // name is the last part of inner_name alone, so that no folder part (a
  // "../" or an absolute one from a hostile archive) is ever written anew.
  const std::string new_base = base_name(rom.inner_name.c_str());
  const std::string stored_base = image.name.substr(image.name.rfind('/') + 1);
  const bool keeps_name = rom.inner_name == loaded_member || new_base == stored_base;
  const std::string member = keeps_name ? image.name : new_base;
  name_reading kept_reading;
  if (keeps_name) kept_reading = {image.info.version, static_cast<unsigned>(image.info.flag) & utf8_name_flag};
  if (!writable_as_stored(member)) throw file_errors::write_failed;

  unz_global_info64 global{};
  if (unzGetGlobalInfo64(z, &global) != UNZ_OK) throw file_errors::write_failed;
  std::vector<char> comment(global.size_comment + 1, 0);
  if (global.size_comment > 0 && unzGetGlobalComment(z, comment.data(), static_cast<uLong>(comment.size())) !=
                                     static_cast<int>(global.size_comment))
    throw file_errors::write_failed;
  const std::string archive_comment(comment.data(), global.size_comment);
  if (!writable_as_stored(archive_comment)) throw file_errors::write_failed;

  zip_output out(rom.file_name);
  std::uint64_t members = 0;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz64_file_pos pos{};
    member_info m;
    if (unzGetFilePos64(z, &pos) != UNZ_OK || !read_member_info(z, m)) throw file_errors::write_failed;
    if (same_position(pos, chosen.pos)) {
      add_image_member(out.get(), member, rom, kept_reading);
    } else {
      if (m.name == member) throw file_errors::write_failed;  // two members of one name
      copy_member_raw(z, out, m);
    }
    ++members;
  }
  // Every member listed in the directory was carried over, or nothing is.
  if (members != global.number_entry) throw file_errors::write_failed;
  out.commit(archive_comment.empty() ? nullptr : archive_comment.c_str());
}

bool count_zip_files(const std::string& path, std::uint64_t& count) {
  count = 0;
  unzFile z = open_zip_for_reading(path);
  if (z == nullptr) return false;
  unzip_closer closer{z};
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(z, &global) != UNZ_OK) return false;
  std::uint64_t seen = 0;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    member_info m;
    if (!read_member_info(z, m)) return false;
    ++seen;
    if (!is_empty_directory(m)) ++count;
  }
  // A directory that could not be walked to its end is no answer.
  return seen == global.number_entry;
}

std::uint64_t zip_other_members(const std::string& path) {
  std::uint64_t count = 0;
  count_zip_files(path, count);
  return count > 0 ? count - 1 : 0;
}
