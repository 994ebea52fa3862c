#include "vexl/files/zip_file.h"

#include "vexl/digest/path_helpers.h"

#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <cstdint>
#include <cstring>

#include "vexl/files/file_errors.h"
#include "vexl/files/load_buffer.h"
#include "vexl/files/posix_io.h"
#include "vexl/files/replacement_file.h"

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

voidpf ZCALLBACK sink_open(voidpf opaque, const char*, int) { return opaque; }

uLong ZCALLBACK sink_read(voidpf, voidpf, void*, uLong) { return 0; }

uLong ZCALLBACK sink_write(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* sink = static_cast<zip_sink*>(stream);
  if (!write_fully(sink->fd, static_cast<const unsigned char*>(buf), size)) {
    sink->failed = true;
    return 0;
  }
  return size;
}

long ZCALLBACK sink_tell(voidpf, voidpf stream) {
  return static_cast<long>(::lseek(static_cast<zip_sink*>(stream)->fd, 0, SEEK_CUR));
}

long ZCALLBACK sink_seek(voidpf, voidpf stream, uLong offset, int origin) {
  int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
  return ::lseek(static_cast<zip_sink*>(stream)->fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

int ZCALLBACK sink_close(voidpf, voidpf stream) { return static_cast<zip_sink*>(stream)->failed ? -1 : 0; }

int ZCALLBACK sink_error(voidpf, voidpf stream) { return static_cast<zip_sink*>(stream)->failed ? 1 : 0; }

}  // namespace

rom_file read_zip_member(const std::string& path) {
  unzFile z = unzOpen(path.c_str());
  if (z == nullptr) throw file_errors::no_valid_member;
  unzip_closer closer{z};
  if (unzGoToFirstFile(z) != UNZ_OK) throw file_errors::no_valid_member;

  std::uint64_t best_size = 0;
  std::string best_name;
  unz64_file_pos best_pos{};
  do {
    unz_file_info64 info;
    char name[name_room];
    if (unzGetCurrentFileInfo64(z, &info, name, name_room, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // minizip leaves a name that fills the buffer unterminated.
    std::size_t name_length = info.size_filename < name_room ? info.size_filename : name_room - 1;
    std::uint64_t size = info.uncompressed_size;
    if (size > best_size && image_size_refusal(size) == 0 && unzGetFilePos64(z, &best_pos) == UNZ_OK) {
      best_size = size;
      best_name.assign(name, strnlen(name, name_length));
    }
  } while (unzGoToNextFile(z) == UNZ_OK);
  if (best_size == 0) throw file_errors::no_valid_member;

  // Going back by position, not by name: a long or repeated name still
  // reaches the member that was chosen.
  if (unzGoToFilePos64(z, &best_pos) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK)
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
  rom.inner_name = best_name;
  rom.size = static_cast<std::uint32_t>(best_size);
  rom.type = container_type::zip;
  rom.data = load_buffer.data;
  return rom;
}

void write_zip_file(const rom_file& rom) {
  replacement_file out(rom.file_name);
  zip_sink sink{out.fd(), false};
  zlib_filefunc_def io{};
  io.zopen_file = sink_open;
  io.zread_file = sink_read;
  io.zwrite_file = sink_write;
  io.ztell_file = sink_tell;
  io.zseek_file = sink_seek;
  io.zclose_file = sink_close;
  io.zerror_file = sink_error;
  io.opaque = &sink;

  zipFile zf = zipOpen2(out.new_path().c_str(), APPEND_STATUS_CREATE, nullptr, &io);
  if (zf == nullptr) throw file_errors::write_failed;
  std::string member = std::string(base_name(rom.inner_name.c_str()));
  // No file information: date, time and attributes all 0.
  bool ok = zipOpenNewFileInZip(zf, member.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) == ZIP_OK;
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
  ok = zipClose(zf, nullptr) == ZIP_OK && ok;
  if (!ok || sink.failed) throw file_errors::write_failed;
  out.commit();
}
